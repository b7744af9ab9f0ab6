#include "money/cash_person.h"

#include "backend/supabase_client.h"
#include "money/cash_booking.h"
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

backend::TableQuery CashPerson::listQuery(backend::SupabaseClient& client, const QString& uid)
{
    return client.from(CashBooking::kPersons)
        .select(QStringLiteral("*"))
        .eq(QStringLiteral("uid"), uid)
        .order(QStringLiteral("name"))
        .order(QStringLiteral("pid"));
}
