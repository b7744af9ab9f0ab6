#include "money/cash_person.h"

#include "money/money_rows.h"
#include "shared/amounts.h"

QString CashPerson::balanceText() const
{
    return balance ? Amounts::moneyText(*balance) : QStringLiteral("0.00");
}

bool CashPerson::isNegative() const
{
    return balance.value_or(0) < 0;
}

CashPerson CashPerson::fromRow(const QJsonObject& row)
{
    return { MoneyRows::text(row, "pid"), MoneyRows::text(row, "name"),
             Amounts::read(row.value(QLatin1String("amount"))) };
}

QList<CashPerson> CashPerson::fromRows(const QList<QJsonObject>& rows)
{
    QList<CashPerson> persons;
    persons.reserve(rows.size());
    for (const QJsonObject& row : rows)
        persons << fromRow(row);
    return persons;
}

QList<CashHistoryRow> CashHistoryRow::fromRows(const QList<QJsonObject>& rows)
{
    QList<CashHistoryRow> history;
    history.reserve(rows.size());
    for (const QJsonObject& row : rows)
        history << CashHistoryRow { MoneyRows::text(row, "date"), MoneyRows::text(row, "history") };
    return history;
}
