/*
 * Sets up and reads back shop rows directly on the local backend. Payment methods are matched by
 * "uid" in client_payment_method, and items by "owner_uid" in all_client_data, with stock in
 * "htl". Only sell goes through a client: it calls the sale procedure and turns any failure into
 * its message through taskError.
 */
#include "shop_rows.h"

#include "backend/supabase_client.h"
#include "task_error.h"

#include <QJsonArray>

namespace shoprows {

void ensureBankMethod(localbackend::LocalBackend& server, const QString& uid)
{
    // Inserts only when the shop has no bank row, so repeated calls still leave one row.
    if (server.rows("client_payment_method", { { "uid", uid }, { "method_key", "bank" } }).isEmpty())
        server.insertRow(
            "client_payment_method",
            { { "uid", uid }, { "method_key", "bank" }, { "method_name", "Bank" }, { "amount", 0 }, { "count", 0 } });
}

void addStockedItems(localbackend::LocalBackend& server, const QString& uid,
                     const QList<QPair<QString, double>>& stocks)
{
    // Each pair becomes one row whose data uses the id for both "isr" and "ans", with fixed "dpr"
    // 30 and "sfx" 20.
    for (const auto& [id, stock] : stocks)
        server.insertRow("all_client_data",
                         { { "owner_uid", uid },
                           { "item_id", id },
                           { "htl", stock },
                           { "jfx", "" },
                           { "data", QJsonObject { { "isr", id }, { "ans", id }, { "dpr", 30 }, { "sfx", 20 } } } });
}

double methodAmount(localbackend::LocalBackend& server, const QString& uid, const QString& key)
{
    const QJsonArray rows = server.rows("client_payment_method", { { "uid", uid }, { "method_key", key } });
    // A missing method reads as 0.0 instead of failing.
    return rows.isEmpty() ? 0.0 : rows.first().toObject().value("amount").toDouble();
}

QJsonObject item(localbackend::LocalBackend& server, const QString& uid, const QString& itemId)
{
    // Expects the item's row to exist and takes the first match.
    return server.rows("all_client_data", { { "owner_uid", uid }, { "item_id", itemId } }).first().toObject();
}

double stockOf(localbackend::LocalBackend& server, const QString& uid, const QString& itemId)
{
    return item(server, uid, itemId).value("htl").toDouble();
}

QString itemIdStartingWith(localbackend::LocalBackend& server, const QString& uid, const QString& prefix)
{
    // Rows are checked in the order the backend returns them, and the first match wins.
    for (const auto& r : server.rows("all_client_data", { { "owner_uid", uid } }))
        if (r.toObject().value("item_id").toString().startsWith(prefix))
            return r.toObject().value("item_id").toString();
    return {};
}

QString sell(backend::SupabaseClient& client, const QString& itemId, double qty, const QString& key)
{
    // The item id also goes in as p_name, and `key` is the idempotency key; an empty result means
    // the stock was taken.
    return taskError(
        client.rpc("process_sell_transaction",
                   { { "p_item_id", itemId }, { "p_name", itemId }, { "p_qty", qty }, { "p_idempotency_key", key } }));
}

} // namespace shoprows
