/*
 * Reads the account's "person" row of customer_due for one mobile number and returns its name and
 * cleaned amount, or nothing when no row matches.
 */
#include "counter/customer_due_lookup.h"

#include "backend/supabase_client.h"
#include "shared/amounts.h"

#include <QJsonObject>

#include <stdexcept>

QCoro::Task<std::optional<CustomerDueLookup::Customer>> CustomerDueLookup::find(backend::SupabaseClient* client,
                                                                                QString accountId, QString mobile)
{
    // Thrown before any request is made.
    if (!client)
        throw std::runtime_error("Not connected to the backend.");
    const auto row = co_await client->from(QStringLiteral("customer_due"))
                         .select(QStringLiteral("name, amount"))
                         .eq(QStringLiteral("uid"), accountId)
                         .eq(QStringLiteral("customer"), QStringLiteral("person"))
                         .eq(QStringLiteral("mobile"), mobile)
                         .maybeSingle();
    // maybeSingle yields no row when nothing matches, and that is returned as an empty optional.
    if (!row)
        co_return std::nullopt;
    Customer c;
    c.name = row->value(QStringLiteral("name")).toString();
    const QJsonValue amount = row->value(QStringLiteral("amount"));
    // The amount may arrive as a number or as text; unreadable text counts as 0 before cleaning.
    const double raw = amount.isDouble() ? amount.toDouble() : Amounts::parseOr(amount.toString(), 0.0);
    c.amount = Amounts::cleanSale(raw);
    co_return c;
}
