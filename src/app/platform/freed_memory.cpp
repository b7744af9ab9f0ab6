#include "platform/freed_memory.h"

#include <QThreadPool>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void FreedMemory::handBack()
{
#if defined(__GLIBC__)
    // Walking the heap takes a few milliseconds per hundred megabytes: never on the window's thread.
    QThreadPool::globalInstance()->start([] { malloc_trim(0); });
#endif
}

void FreedMemory::keepFootprintSmall()
{
#if defined(__GLIBC__)
    // The C library gives a thread that allocates while another holds the lock an arena of its own, up to eight a
    // core. The pages' worker threads (a shop's memo list read, joined and decoded away from the window) then leave
    // what they allocated spread over arenas of their own, held after the page is gone and beyond what malloc_trim
    // can hand back: after All Saved Memo over 50,000 memos, 84 MB back at the counter against 64 MB with two.
    mallopt(M_ARENA_MAX, 2);
#endif
}
