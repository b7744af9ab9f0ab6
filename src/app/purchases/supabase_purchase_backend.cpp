/*
 * Carries out the purchase pages' backend calls over a SupabaseClient: item searches, the read of
 * one item, the stock-action RPC, the invoice insert and its duplicate check, and a live stream of
 * items. Each of these goes through signedInClient, which throws when no client was given;
 * ownerUid alone answers an empty string instead. Every query is filtered by owner uid, on
 * all_client_data for items or on cli_invoice for invoices.
 */
#include "backend/supabase_client.h"
#include "purchases/purchase_backend.h"
#include "purchases/purchase_search.h"

#include <stdexcept>

SupabasePurchaseBackend::SupabasePurchaseBackend(backend::SupabaseClient* client)
    : m_client(client)
{
}

// Precondition of every backend call: the client must be set. A null client throws
// std::runtime_error.
backend::SupabaseClient& SupabasePurchaseBackend::signedInClient() const
{
    // Without a client nobody is signed in, and the pages ask for nothing but the account id.
    if (!m_client)
        throw std::runtime_error("The backend client is not available");
    return *m_client;
}

QString SupabasePurchaseBackend::ownerUid() const
{
    // Without a client this is an empty string rather than a throw.
    return m_client ? m_client->auth().currentUserId() : QString();
}

// A case-insensitive prefix match on the data's isr text, at most PurchaseSearch::kLimit (10)
// rows. Unlike searchItemsByPrefix it also selects updated_at.
QCoro::Task<QJsonArray> SupabasePurchaseBackend::searchItems(QString ownerUid, QString cleanedQuery)
{
    // The query holds only letters, digits and ".", so the pattern has no wildcard of its own.
    co_return co_await signedInClient()
        .from(QStringLiteral("all_client_data"))
        .select(QStringLiteral("item_id,htl,jfx,data,updated_at"))
        .eq(QStringLiteral("owner_uid"), ownerUid)
        .ilike(QStringLiteral("data->>isr"), cleanedQuery + u'%')
        .limit(PurchaseSearch::kLimit)
        .execute();
}

QCoro::Task<QJsonArray> SupabasePurchaseBackend::searchItemsByPrefix(QString ownerUid, QString prefix, int limit)
{
    // The typed text is matched literally: its pattern characters are escaped, only the trailing "%" is a wildcard.
    QString literal;
    // Each "%", "_" and "\" gets a backslash before it. For example, "5%_a" becomes "5\%\_a", and
    // the pattern sent is "5\%\_a%".
    for (const QChar c : prefix) {
        if (c == u'%' || c == u'_' || c == u'\\')
            literal += u'\\';
        literal += c;
    }
    co_return co_await signedInClient()
        .from(QStringLiteral("all_client_data"))
        .select(QStringLiteral("item_id,htl,jfx,data"))
        .eq(QStringLiteral("owner_uid"), ownerUid)
        .ilike(QStringLiteral("data->>isr"), literal + u'%')
        .limit(limit)
        .execute();
}

// At most one row for the owner and item id. The array is empty when there is none.
QCoro::Task<QJsonArray> SupabasePurchaseBackend::readItem(QString ownerUid, QString itemId)
{
    co_return co_await signedInClient()
        .from(QStringLiteral("all_client_data"))
        .select(QStringLiteral("item_id,htl,data"))
        .eq(QStringLiteral("owner_uid"), ownerUid)
        .eq(QStringLiteral("item_id"), itemId)
        .limit(1)
        .execute();
}

QCoro::Task<> SupabasePurchaseBackend::applyStockAction(QJsonObject args)
{
    // The RPC's reply is not read: the task completes once the call does.
    co_await signedInClient().rpc(QStringLiteral("apply_stock_action2"), args);
}

QCoro::Task<> SupabasePurchaseBackend::insertInvoice(QJsonObject row)
{
    co_await signedInClient().from(QStringLiteral("cli_invoice")).insert(row).execute();
}

QCoro::Task<bool> SupabasePurchaseBackend::hasInvoice(QJsonObject row)
{
    // The duplicate check matches on five columns compared as strings. A column missing from `row`
    // is compared against an empty string.
    auto query = signedInClient().from(QStringLiteral("cli_invoice")).select(QStringLiteral("id"));
    for (const char* column : { "won_uid", "date", "inv_id", "cname", "item_name" })
        query.eq(QString::fromLatin1(column), row.value(QLatin1String(column)).toString());
    const QJsonArray found = co_await query.limit(1).execute();
    co_return !found.isEmpty();
}

// The stream is keyed by owner_uid and item_id and limited to this owner's rows.
backend::TableStream* SupabasePurchaseBackend::streamItems(QString ownerUid)
{
    return signedInClient().stream(QStringLiteral("all_client_data"),
                                   { QStringLiteral("owner_uid"), QStringLiteral("item_id") },
                                   QStringLiteral("owner_uid"), ownerUid);
}
