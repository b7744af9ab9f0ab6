/*
 * Reads cash out/in persons and their booking rows from server JSON and builds the query that
 * lists an account's persons. A person's balance stays optional after Amounts::read, and
 * balanceText and isNegative each handle a balance that does not read. A booking row keeps its
 * stored record text and reads the labelled lines back out of it with CashRecord::findLineValue.
 */
#include "money/cash_person.h"

#include "backend/supabase_client.h"
#include "common/cash_record.h"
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

bool CashHistoryRow::isCashOut() const
{
    // Lowering first makes "Cash Out" and "CASH OUT" both match; any other type, including an
    // empty one, gives false.
    return type.toLower() == QLatin1String("cash out");
}

CashHistoryRow CashHistoryRow::fromRow(const QJsonObject& row)
{
    CashHistoryRow booking;
    booking.date = MoneyRows::text(row, "date");
    booking.history = MoneyRows::text(row, "history");
    const auto value
        = [&booking](const char* label) { return CashRecord::findLineValue(booking.history, QLatin1String(label)); };
    booking.name = value("Name");
    booking.mobile = value("Mobile");
    booking.amountText = value("Amount");
    booking.amount = Amounts::parseOr(booking.amountText, 0);
    booking.type = value("Type");
    booking.reason = value("Reason");
    return booking;
}

backend::TableQuery CashPerson::listQuery(backend::SupabaseClient& client, const QString& uid)
{
    // Ordering by pid after name gives persons who share a name a fixed order.
    return client.from(CashBooking::kPersons)
        .select(QStringLiteral("*"))
        .eq(QStringLiteral("uid"), uid)
        .order(QStringLiteral("name"))
        .order(QStringLiteral("pid"));
}
