#pragma once

#include "core_export.h"
#include "shared/resumable_operation.h"

#include <QDate>
#include <QJsonObject>

#include <qcorotask.h>

namespace backend {
class SupabaseClient;
}

/// A pay record of an employee as a resumable operation whose subject is the employee: first
/// `update_employee_with_history` (the paid totals and the history row), then each method's share booked as money
/// going out. A retry after a part-way failure books only the methods not yet booked and never sends the pay
/// record again.
namespace EmployeePay {

/// The operation's entry: `args` are the procedure's arguments (EmployeeRules::payRecordArgs), `day` dates the
/// bookings; both are kept with the split, so a retry sends them as they were.
CORVANTA_CORE_EXPORT ResumableOperation::Entry entry(QString empId, QJsonObject args, PaymentSplit split, double total,
                                                     QDate day);

/// The operation's steps on `client`, sending its captured entry.
CORVANTA_CORE_EXPORT ResumableOperation::Body steps(backend::SupabaseClient& client);

/// The captured procedure arguments of an entry (to show an unfinished pay record as it was entered).
CORVANTA_CORE_EXPORT QJsonObject argsOf(const ResumableOperation::Entry& entry);

} // namespace EmployeePay
