#pragma once

#include "core_export.h"
#include "shared/resumable_operation.h"

#include <QDate>
#include <QJsonValue>
#include <QString>

#include <qcorotask.h>

namespace backend {
class SupabaseClient;
}

/// A payment of a supplier's due as a resumable operation whose subject is the supplier (`comid`): the due goes
/// down by the payment on the server, which checks it against the due as it stands then (another computer's
/// payment or purchase in between is kept, never undone); then each method's share is booked as money out. A
/// retry skips what an earlier attempt did, and the keys make a repeat whose answer was lost count once.
namespace SupplierPayment {

/// The suppliers' table.
extern CORVANTA_CORE_EXPORT const QString kTable;

/// A supplier's due: the `due` value read as a number; missing or unreadable gives 0.
CORVANTA_CORE_EXPORT double dueOf(const QJsonValue& value);

/// The supplier's due as the backend holds it now.
CORVANTA_CORE_EXPORT QCoro::Task<double> freshDue(backend::SupabaseClient& client, QString uid, QString comid);

/// What a payment sends, captured before its first call; `day` dates the bookings.
CORVANTA_CORE_EXPORT ResumableOperation::Entry entry(const QString& comid, const PaymentSplit& amounts, double total,
                                                     QDate day);

/// The operation's steps on `client`, sending its captured entry.
CORVANTA_CORE_EXPORT ResumableOperation::Body steps(backend::SupabaseClient& client);

} // namespace SupplierPayment
