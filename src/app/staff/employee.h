#pragma once

#include "core_export.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace backend {
class SupabaseClient;
class TableQuery;
} // namespace backend

/// An employee of the employees page (a row of `employee`), each value read once where the row enters.
struct CORVANTA_CORE_EXPORT Employee
{
    /// A monthly amount: the text the row holds, shown as stored, and the number it reads as (0 when it does not).
    struct Monthly
    {
        QString stored;
        double amount = 0;
    };

    /// The mobile number the employee is kept by; the name; when the row was made, as stored.
    QString empId, name, createdAt;
    Monthly salary, bonus, others;
    /// The totals paid so far: 0 when missing or unreadable.
    double salaryPaid = 0, bonusPaid = 0, othersPaid = 0;
    /// The stored details, kept as they are: an update that leaves their text as shown writes them back unchanged.
    QJsonValue details;

    /// The read of every employee of the account `uid`, the newest first.
    static backend::TableQuery listQuery(backend::SupabaseClient& client, const QString& uid);
    static Employee fromRow(const QJsonObject& row);
};

/// One pay record in an employee's history (a row of `employee_history`), as stored.
struct CORVANTA_CORE_EXPORT EmployeeHistoryRow
{
    QString createdAt;
    QString history;

    static EmployeeHistoryRow fromRow(const QJsonObject& row);
};
