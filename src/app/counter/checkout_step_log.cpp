/*
 * Binds every checkout step record to the operation kind "checkout" and forwards each call to
 * OperationStepLog, so entries are kept per kind and memo number. How they are stored, ordered and
 * committed is left to OperationStepLog.
 */
#include "counter/checkout_step_log.h"

#include "db/operation_step_log.h"

const QString CheckoutStepLog::kKind = QStringLiteral("checkout");

std::optional<CheckoutStepLog::Attempt> CheckoutStepLog::attemptOf(const QString& memoId)
{
    const auto a = OperationStepLog::attemptOf(kKind, memoId);
    if (!a)
        return std::nullopt;
    // Only the attempt's number and fingerprint are passed on.
    return Attempt { a->number, a->fingerprint };
}

void CheckoutStepLog::startAttempt(const QString& memoId, int number, const QString& fingerprint)
{
    OperationStepLog::startAttempt(kKind, memoId, number, fingerprint);
}

void CheckoutStepLog::markSent(const QString& memoId, const QString& step)
{
    OperationStepLog::markSent(kKind, memoId, step);
}

QStringList CheckoutStepLog::sentSteps(const QString& memoId)
{
    return OperationStepLog::sentSteps(kKind, memoId);
}

void CheckoutStepLog::forgetSent(const QString& memoId, const QString& step)
{
    OperationStepLog::forgetSent(kKind, memoId, step);
}

std::optional<QString> CheckoutStepLog::fingerprintOf(const QString& memoId)
{
    return OperationStepLog::fingerprintOf(kKind, memoId);
}

bool CheckoutStepLog::isDone(const QString& memoId, const QString& step)
{
    return OperationStepLog::isDone(kKind, memoId, step);
}

void CheckoutStepLog::markDone(const QString& memoId, const QString& fingerprint, const QString& step)
{
    OperationStepLog::markDone(kKind, memoId, fingerprint, step);
}

QStringList CheckoutStepLog::doneSteps(const QString& memoId)
{
    return OperationStepLog::doneSteps(kKind, memoId);
}

QStringList CheckoutStepLog::memoIds()
{
    // Listing by kind keeps memo numbers of other operation kinds out of the result.
    return OperationStepLog::ids(kKind);
}

void CheckoutStepLog::clear(const QString& memoId)
{
    OperationStepLog::clear(kKind, memoId);
}

void CheckoutStepLog::close()
{
    // No kind is passed here, so this closes the shared OperationStepLog handle and not just the
    // checkout entries.
    OperationStepLog::close();
}
