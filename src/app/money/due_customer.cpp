/*
 * Reads credit customers and their due history from server JSON, trimming every text field, and
 * builds the query that lists an account's "person" rows. A customer's due stays optional until
 * dueText formats it for a card. fromHistory walks the stored list backwards so the newest entry
 * comes first.
 */
#include "money/due_customer.h"

#include "backend/supabase_client.h"
#include "money/customer_due_action.h"
#include "money/money_rows.h"
#include "shared/amounts.h"

#include <QJsonArray>

namespace {

QString dueRowText(const QJsonObject& row, const char* name)
{
    return MoneyRows::text(row, name).trimmed();
}

} // namespace

QString DueCustomer::dueText() const
{
    // A due on a card is written as a price on an item card: whole digits, or exactly two decimals.
    return due ? Amounts::cardPrice(*due) : QStringLiteral("0");
}

DueCustomer DueCustomer::fromRow(const QJsonObject& row)
{
    return { dueRowText(row, "mobile"), dueRowText(row, "name"), Amounts::read(row.value(QLatin1String("amount"))) };
}

QList<DueHistoryEntry> DueHistoryEntry::fromHistory(const QJsonValue& history)
{
    QList<DueHistoryEntry> entries;
    const QJsonArray list = history.toArray();
    // The loop runs from the last index down to 0: a list [a, b, c] gives c, b, a. A value that is
    // not an array reads as an empty array, so the result is empty.
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        if (!list.at(i).isObject())
            continue;
        const QJsonObject entry = list.at(i).toObject();
        entries << DueHistoryEntry { dueRowText(entry, "date"), dueRowText(entry, "record"),
                                     dueRowText(entry, "action"), dueRowText(entry, "perform") };
    }
    return entries;
}

backend::TableQuery DueCustomer::listQuery(backend::SupabaseClient& client, const QString& uid)
{
    // Only rows whose customer column is "person" are read. Ordering by id after mobile gives rows
    // that share a mobile a fixed order.
    return client.from(CustomerDueAction::kTable)
        .select(QStringLiteral("uid, mobile, customer, name, amount"))
        .eq(QStringLiteral("uid"), uid)
        .eq(QStringLiteral("customer"), QStringLiteral("person"))
        .order(QStringLiteral("mobile"))
        .order(QStringLiteral("id"));
}
