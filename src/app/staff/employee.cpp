#include "staff/employee.h"

#include "backend/supabase_client.h"
#include "money/money_rows.h"
#include "staff/employee_rules.h"

namespace {

Employee::Monthly monthlyOf(const QJsonObject& row, const char* column)
{
    const QJsonValue value = row.value(QLatin1String(column));
    return { MoneyRows::textOf(value), EmployeeRules::numValue(value) };
}

double paidOf(const QJsonObject& row, const char* column)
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
    Employee e;
    e.empId = text(row, "emp_id");
    e.name = text(row, "emp_name");
    e.createdAt = text(row, "created_at");
    e.salary = monthlyOf(row, "mslp");
    e.bonus = monthlyOf(row, "mbnp");
    e.others = monthlyOf(row, "mdbc");
    e.salaryPaid = paidOf(row, "slp");
    e.bonusPaid = paidOf(row, "bnp");
    e.othersPaid = paidOf(row, "dbc");
    e.details = row.value(QLatin1String("details"));
    return e;
}

EmployeeHistoryRow EmployeeHistoryRow::fromRow(const QJsonObject& row)
{
    return { MoneyRows::text(row, "created_at"), MoneyRows::text(row, "history") };
}
