#pragma once

#include "core_export.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

/// The steps already done of a save that calls the backend several times (a checkout, a purchase, a return, a
/// transfer, a money entry), kept per operation kind and id in `checkout_steps.db` beside the counter's stores.
/// Each step is noted on the disk before its call goes out, so a save retried after a failure or a killed
/// program skips what the backend already holds instead of applying it twice. Beside the steps the operation
/// keeps the values it captured before its first step, so a retry sends exactly what the first attempt sent.
///
/// An operation may run in attempts, each for one set of values (its fingerprint). A backend step is noted as
/// sent before it is called, so when the values change after a partial save every step of the old attempt that
/// may have reached the backend can be reverted before the new attempt starts.
class CORVANTA_CORE_EXPORT OperationStepLog
{
public:
    struct Attempt
    {
        int number = 1;
        QString fingerprint;
    };

    /// The attempt the operation's steps belong to, if any step was sent or done.
    static std::optional<Attempt> attemptOf(const QString& kind, const QString& id);
    /// Starts an attempt: forgets every step of the operation and records the attempt.
    static void startAttempt(const QString& kind, const QString& id, int number, const QString& fingerprint);
    static void markSent(const QString& kind, const QString& id, const QString& step);
    /// Steps sent in the current attempt, in the order they were sent.
    static QStringList sentSteps(const QString& kind, const QString& id);
    /// A sent step was reverted on the backend.
    static void forgetSent(const QString& kind, const QString& id, const QString& step);

    /// The fingerprint the operation's steps were recorded for, if any step was.
    static std::optional<QString> fingerprintOf(const QString& kind, const QString& id);
    static bool isDone(const QString& kind, const QString& id, const QString& step);
    /// Not flushed by itself: until a later step is noted as sent, a power cut may leave the step sent and not
    /// done, to be sent again under its key.
    static void markDone(const QString& kind, const QString& id, const QString& fingerprint, const QString& step);
    static QStringList doneSteps(const QString& kind, const QString& id);

    enum class Flush {
        Now,
        /// On the disk with the next step noted as sent, before that step's call: values captured before the first
        /// step need nothing sooner.
        WithNextSent,
    };
    /// Keeps the values the operation captured (replacing earlier ones).
    static void setValues(const QString& kind, const QString& id, const QJsonObject& values, Flush flush = Flush::Now);
    /// The captured values, if any were kept.
    static std::optional<QJsonObject> valuesOf(const QString& kind, const QString& id);

    /// Ids of this kind with recorded steps, an attempt or captured values.
    static QStringList ids(const QString& kind);
    /// Forgets everything of the operation. Not flushed by itself: a power cut may bring back an operation whose
    /// steps are all done, which finishes again without sending them.
    static void clear(const QString& kind, const QString& id);
    /// Releases the handle (tests; a Documents folder that moved).
    static void close();
};
