#pragma once

#include "core_export.h"
#include "shared/resumable_operation.h"

#include <QDateTime>
#include <QString>

namespace backend {
class SupabaseClient;
}

/// A collection of a customer's due, or an addition to it, as a resumable operation whose subject is the
/// customer's mobile: `customer_due_action` on the server ("collect" lowers the due, "due" raises it), then for a
/// collection each method's amount booked as money in (positive, on the day of the record, never moved to cash).
namespace CustomerDueAction {

/// The customers' table.
extern CORVANTA_CORE_EXPORT const QString kTable;

/// "yyyy-MM-dd / hh:mm AM" on a 12-hour clock: 17:07 on 13 December 2026 is "2026-12-13 / 05:07 PM".
CORVANTA_CORE_EXPORT QString dateTimeText(const QDateTime& at);

/// What a collection or due addition sends, captured before its first call: the customer, the performer and the
/// date of the record and its bookings (`now`), so a retry sends exactly what the first attempt sent.
CORVANTA_CORE_EXPORT ResumableOperation::Entry entry(const QString& mobile, const PaymentSplit& amounts, double total,
                                                     const QString& performer, const QDateTime& now);

/// The steps of a collection on `client`.
CORVANTA_CORE_EXPORT ResumableOperation::Body collectionSteps(backend::SupabaseClient& client);
/// The step of a due addition on `client`: the method fields only make up the amount added; nothing is booked.
CORVANTA_CORE_EXPORT ResumableOperation::Body additionSteps(backend::SupabaseClient& client);

} // namespace CustomerDueAction
