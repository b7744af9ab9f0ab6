#pragma once

#include <QJsonObject>
#include <QJsonValue>

namespace localbackend {

class LocalBackend;
struct CallContext;

/// The staff procedures: `update_employee_with_history` (a pay record of an employee: the paid totals, one
/// history row and the dashboards' counters), and the rule that an employee's history follows a change of the
/// employee's `emp_id`.
void registerStaffProcedures(LocalBackend& backend);

/// `update_employee_with_history` itself, for the demo seeder; throws Fault on a refusal.
QJsonValue updateEmployeeWithHistory(CallContext& ctx, const QJsonObject& args);

} // namespace localbackend
