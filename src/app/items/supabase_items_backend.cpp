#include "backend/supabase_client.h"
#include "items/items_backend.h"

#include <QPointer>

SupabaseItemsBackend::~SupabaseItemsBackend()
{
    stopListening();
}

QString SupabaseItemsBackend::ownerUid() const
{
    return backend::hasSupabase() ? supabase().auth().currentUserId() : QString();
}

QCoro::Task<bool> SupabaseItemsBackend::itemExists(QString ownerUid, QString itemId)
{
    const auto row = co_await supabase()
                         .from(QStringLiteral("all_client_data"))
                         .select(QStringLiteral("item_id"))
                         .eq(QStringLiteral("owner_uid"), ownerUid)
                         .eq(QStringLiteral("item_id"), itemId)
                         .maybeSingle();
    co_return row.has_value();
}

QCoro::Task<QJsonValue> SupabaseItemsBackend::addItem(QJsonObject params)
{
    co_return co_await supabase().rpc(QStringLiteral("add_item_with_totals"), params);
}

QCoro::Task<> SupabaseItemsBackend::upsertSupplier(QJsonObject row)
{
    co_await supabase().from(QStringLiteral("cli_company")).upsert(row, QStringLiteral("won_uid,comid")).execute();
}

QCoro::Task<std::optional<QJsonValue>> SupabaseItemsBackend::supplierPercent(QString ownerUid, QString supplierKey)
{
    const auto row = co_await supabase()
                         .from(QStringLiteral("cli_company"))
                         .select(QStringLiteral("percents"))
                         .eq(QStringLiteral("won_uid"), ownerUid)
                         .eq(QStringLiteral("comid"), supplierKey)
                         .maybeSingle();
    if (!row || row->value(QStringLiteral("percents")).isNull() || row->value(QStringLiteral("percents")).isUndefined())
        co_return std::nullopt;
    co_return row->value(QStringLiteral("percents"));
}

QCoro::Task<std::optional<QJsonValue>> SupabaseItemsBackend::accountPlan(QString ownerUid)
{
    const auto row = co_await supabase()
                         .from(QStringLiteral("control_client"))
                         .select(QStringLiteral("pplan"))
                         .eq(QStringLiteral("uid"), ownerUid)
                         .maybeSingle();
    if (!row)
        co_return std::nullopt;
    co_return row->value(QStringLiteral("pplan"));
}

void SupabaseItemsBackend::listenAccountRecord(QString name, QString ownerUid,
                                               std::function<void(QJsonObject)> onUpdate)
{
    stopListening();
    if (!backend::hasSupabase())
        return;
    auto* channel = supabase().channel(name);
    channel->onPostgresChanges(backend::ChangeEvent::Update, QStringLiteral("control_client"),
                               QStringLiteral("uid=eq.") + ownerUid,
                               [onUpdate](const backend::RealtimeChange& change) { onUpdate(change.record); });
    channel->subscribe();
    m_channel = channel;
}

void SupabaseItemsBackend::stopListening()
{
    auto* channel = qobject_cast<backend::RealtimeChannel*>(m_channel.data());
    m_channel = nullptr;
    if (channel && backend::hasSupabase())
        supabase().removeChannel(channel);
}

QCoro::Task<QJsonArray> SupabaseItemsBackend::searchGlobalItems(QString prefix)
{
    co_return co_await supabase()
        .from(QStringLiteral("global_item_dictionary"))
        .select(QStringLiteral("*"))
        .ilike(QStringLiteral("item_id"), prefix + u'%')
        .limit(10)
        .execute();
}
