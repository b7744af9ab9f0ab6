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
