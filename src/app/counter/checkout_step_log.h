#pragma once

#include "core_export.h"

#include <QString>
#include <QStringList>

#include <optional>

/// The steps of a checkout save already done for a memo number: the checkout's operations in OperationStepLog.
/// Each step is committed to disk before the next one starts, so a save retried after a failure or a killed
/// program skips what the backend already holds instead of booking it twice.
///
/// Every save of a memo number is an attempt for one set of lines (its fingerprint). A backend step is noted as
/// sent before it is called, so when the lines change after a partial save, every step of the old attempt that
/// may have reached the backend can be reverted before the new attempt starts.
class CORVANTA_CORE_EXPORT CheckoutStepLog
{
public:
    /// The operation kind of checkout saves.
    static const QString kKind;

    struct Attempt
    {
        int number = 1;
        QString fingerprint;
    };
    /// The attempt the memo number's steps belong to, if any step was sent or done.
    static std::optional<Attempt> attemptOf(const QString& memoId);
    /// Starts an attempt: forgets every step of the memo number and records the attempt.
    static void startAttempt(const QString& memoId, int number, const QString& fingerprint);
    static void markSent(const QString& memoId, const QString& step);
    /// Steps sent in the current attempt, in the order they were sent.
    static QStringList sentSteps(const QString& memoId);
    /// A sent step was reverted on the backend.
    static void forgetSent(const QString& memoId, const QString& step);

    /// The lines' fingerprint the memo number's steps were recorded for, if any step was.
    static std::optional<QString> fingerprintOf(const QString& memoId);
    static bool isDone(const QString& memoId, const QString& step);
    static void markDone(const QString& memoId, const QString& fingerprint, const QString& step);
    static QStringList doneSteps(const QString& memoId);
    /// Memo numbers with recorded checkout steps (never another operation's).
    static QStringList memoIds();
    static void clear(const QString& memoId);
    /// Releases the handle (tests; a Documents folder that moved).
    static void close();
};
