/*
 * Answers one process-wide notifier, created on first use and never deleted.
 */
#include "utils/memo_notifier.h"

MemoNotifier& MemoNotifier::refresh()
{
    static MemoNotifier* notifier = new MemoNotifier;
    return *notifier;
}
