#pragma once

#include "core_export.h"
#include "shared/resumable_operation.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>

namespace backend {
class SupabaseClient;
}

/// A cash out or cash in of one person as a resumable operation whose subject is the person (`pid`). Each step is
/// done once over all attempts and sends what the entry captured: the methods (money out negative, money in
/// positive), the person's balance (read just before it changes and written only over the amount read, so another
/// computer's booking in between is kept and a retry after a lost answer never applies it twice), the history row
/// and the day's counters.
namespace CashBooking {

/// The persons' table and their history.
extern CORVANTA_CORE_EXPORT const QString kPersons;
extern CORVANTA_CORE_EXPORT const QString kHistory;

/// A balance as a number: a number, or a text that reads as one; otherwise 0.
CORVANTA_CORE_EXPORT double balanceOf(const QJsonValue& value);

/// What a booking sends, captured before its first call; `at` is the booking's time.
CORVANTA_CORE_EXPORT ResumableOperation::Entry entry(const QString& pid, const PaymentSplit& amounts, double total,
                                                     const QString& uid, bool cashOut, const QString& name,
                                                     const QString& reason, const QString& userName,
                                                     const QDateTime& at);

/// The captured direction (true for a cash out) and reason of an entry.
CORVANTA_CORE_EXPORT bool isCashOut(const ResumableOperation::Entry& entry);
CORVANTA_CORE_EXPORT QString reasonOf(const ResumableOperation::Entry& entry);

/// The operation's steps on `client`.
CORVANTA_CORE_EXPORT ResumableOperation::Body steps(backend::SupabaseClient& client);

} // namespace CashBooking
