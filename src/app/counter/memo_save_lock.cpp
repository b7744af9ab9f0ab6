/*
 * Counts live Hold objects in one process-wide instance and emits changed only when the count
 * crosses zero.
 */
#include "counter/memo_save_lock.h"

MemoSaveLock& MemoSaveLock::instance()
{
    static MemoSaveLock* lock = new MemoSaveLock;
    return *lock;
}

void MemoSaveLock::add(int delta)
{
    const bool before = isHeld();
    m_holds += delta;
    if (before != isHeld())
        emit changed(isHeld());
}

MemoSaveLock::Hold::Hold()
{
    instance().add(1);
}

MemoSaveLock::Hold::~Hold()
{
    instance().add(-1);
}
