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

CashHistoryRow CashHistoryRow::fromRow(const QJsonObject& row)
{
    return { MoneyRows::text(row, "date"), MoneyRows::text(row, "history") };
}
