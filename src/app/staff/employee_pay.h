#pragma once

#include "core_export.h"
#include "counter/payment_split_service.h"
#include "money/money_action.h"

#include <QDate>
#include <QJsonObject>

#include <qcorotask.h>

/// A pay record of an employee as a money action whose subject is the employee: first
/// `update_employee_with_history` (the paid totals and the history row), then each method's share booked as money
/// going out. A retry after a part-way failure books only the methods not yet booked and never sends the pay
/// record again.
namespace EmployeePay {

/// The action's steps; `args` are the procedure's arguments (EmployeeRules::payRecordArgs), `day` dates the
/// bookings.
CORVANTA_CORE_EXPORT QCoro::Task<> steps(MoneyAction& action, QJsonObject args, QDate day);

/// Runs the pay record of `empId` on `action` with the split over the methods and its total; raises the first
/// failure (the action then keeps what was done for a retry). A retry of the same employee uses the amounts
/// captured by its first attempt.
CORVANTA_CORE_EXPORT QCoro::Task<bool> record(MoneyAction& action, QString empId, QJsonObject args, PaymentSplit split,
                                              double total, QDate day);

} // namespace EmployeePay
