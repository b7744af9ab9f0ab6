#pragma once

#include "core/core_export.h"

#include <QString>
#include <QStringList>

#include <optional>

/// The steps of a save already done for a memo number, kept in `checkout_steps.db` beside the memo stores.
/// Each step is committed to disk before the next one starts, so a save retried after a failure or a killed
/// program skips what the backend already holds instead of booking it twice.
class CORVANTA_CORE_EXPORT CheckoutStepLog
{
public:
    /// The lines' fingerprint the memo number's steps were recorded for, if any step was.
    static std::optional<QString> fingerprintOf(const QString& memoId);
    static bool isDone(const QString& memoId, const QString& step);
    static void markDone(const QString& memoId, const QString& fingerprint, const QString& step);
    static QStringList doneSteps(const QString& memoId);
    /// Memo numbers with recorded steps.
    static QStringList memoIds();
    static void clear(const QString& memoId);
    /// Releases the handle (tests; a Documents folder that moved).
    static void close();
};
