/*
 * One MemoNotifier for the process, built on first call and never freed.
 */
#include "db/memo_notifier.h"

MemoNotifier& MemoNotifier::instance()
{
    static MemoNotifier* notifier = new MemoNotifier;
    return *notifier;
}
