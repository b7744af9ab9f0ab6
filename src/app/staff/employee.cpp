/*
 * Builds the query that lists an account's employees and turns each returned row into an Employee.
 * listQuery filters on uid and orders by created_at, newest first, with emp_id breaking ties.
 * fromRow reads every column once through MoneyRows and EmployeeRules, keeping text and number for
 * the monthly amounts and only numbers for the paid totals.
 */
#include "staff/employee.h"

#include "backend/supabase_client.h"
#include "money/money_rows.h"
#include "staff/employee_rules.h"

namespace {

// Keeps the stored text beside the number read from it, so a tile can show what was saved while
// totals use 0 for an unreadable value.
Employee::Monthly employeeMonthlyOf(const QJsonObject& row, const char* column)
{
    const QJsonValue value = row.value(QLatin1String(column));
    return { MoneyRows::textOf(value), EmployeeRules::numValue(value) };
}

// The paid totals keep only the number; a missing or unreadable column reads as 0.
double employeePaidOf(const QJsonObject& row, const char* column)
{
    return EmployeeRules::numValue(row.value(QLatin1String(column)));
}

} // namespace

backend::TableQuery Employee::listQuery(backend::SupabaseClient& client, const QString& uid)
{
    return client.from(QStringLiteral("employee"))
        .select(QStringLiteral("*"))
        .eq(QStringLiteral("uid"), uid)
        .order(QStringLiteral("created_at"), false)
        .order(QStringLiteral("emp_id"));
}

Employee Employee::fromRow(const QJsonObject& row)
{
    using MoneyRows::text;
    // The monthly columns mslp, mbnp and mdbc pair with the paid totals slp, bnp and dbc. details
    // stays raw JSON, so an unchanged note can be written back as it was stored.
    return { .empId = text(row, "emp_id"),
             .name = text(row, "emp_name"),
             .createdAt = text(row, "created_at"),
             .salary = employeeMonthlyOf(row, "mslp"),
             .bonus = employeeMonthlyOf(row, "mbnp"),
             .others = employeeMonthlyOf(row, "mdbc"),
             .salaryPaid = employeePaidOf(row, "slp"),
             .bonusPaid = employeePaidOf(row, "bnp"),
             .othersPaid = employeePaidOf(row, "dbc"),
             .details = row.value(QLatin1String("details")) };
}

EmployeeHistoryRow EmployeeHistoryRow::fromRow(const QJsonObject& row)
{
    return { MoneyRows::text(row, "created_at"), MoneyRows::text(row, "history") };
}
