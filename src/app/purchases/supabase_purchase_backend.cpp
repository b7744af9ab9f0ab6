#include "backend/supabase_client.h"
#include "purchases/purchase_backend.h"
#include "purchases/purchase_search.h"

QString SupabasePurchaseBackend::ownerUid() const
{
    return backend::hasSupabase() ? supabase().auth().currentUserId() : QString();
}

QCoro::Task<QJsonArray> SupabasePurchaseBackend::searchItems(QString ownerUid, QString cleanedQuery)
{
    // The query holds only letters, digits and ".", so the pattern has no wildcard of its own.
    co_return co_await supabase()
        .from(QStringLiteral("all_client_data"))
        .select(QStringLiteral("item_id,htl,jfx,data,updated_at"))
        .eq(QStringLiteral("owner_uid"), ownerUid)
        .ilike(QStringLiteral("data->>isr"), cleanedQuery + u'%')
        .limit(PurchaseSearch::kLimit)
        .execute();
}

QCoro::Task<QJsonArray> SupabasePurchaseBackend::readItem(QString ownerUid, QString itemId)
{
    co_return co_await supabase()
        .from(QStringLiteral("all_client_data"))
        .select(QStringLiteral("item_id,htl,data"))
        .eq(QStringLiteral("owner_uid"), ownerUid)
        .eq(QStringLiteral("item_id"), itemId)
        .limit(1)
        .execute();
}

QCoro::Task<> SupabasePurchaseBackend::applyStockAction(QJsonObject args)
{
    co_await supabase().rpc(QStringLiteral("apply_stock_action2"), args);
}

QCoro::Task<> SupabasePurchaseBackend::insertInvoice(QJsonObject row)
{
    co_await supabase().from(QStringLiteral("cli_invoice")).insert(row).execute();
}
