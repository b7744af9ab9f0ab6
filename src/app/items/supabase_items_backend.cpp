/*
 * Serves the item pages' reads and writes against backend tables and remote procedures through one
 * client pointer that may be null. client() throws on a null pointer, while ownerUid() gives an
 * empty string instead. The lookups of one row use maybeSingle and turn a missing row into false
 * or nullopt. At most one realtime channel is held in m_channel: listenAccountRecord drops the
 * previous one before subscribing, and the destructor drops the last.
 */
#include "backend/supabase_client.h"
#include "items/items_backend.h"

#include <QPointer>

#include <stdexcept>

SupabaseItemsBackend::SupabaseItemsBackend(backend::SupabaseClient* client)
    : m_client(client)
{
}

SupabaseItemsBackend::~SupabaseItemsBackend()
{
    stopListening();
}

// Every query method reaches the client through here, so a null pointer becomes a
// std::runtime_error rather than a dereference.
backend::SupabaseClient& SupabaseItemsBackend::client() const
{
    if (!m_client)
        throw std::runtime_error("Not connected to the backend.");
    return *m_client;
}

QString SupabaseItemsBackend::ownerUid() const
{
    return m_client ? m_client->auth().currentUserId() : QString();
}

// Only item_id is selected because the answer depends on whether a matching row exists, not on its
// content.
QCoro::Task<bool> SupabaseItemsBackend::itemExists(QString ownerUid, QString itemId)
{
    const auto row = co_await client()
                         .from(QStringLiteral("all_client_data"))
                         .select(QStringLiteral("item_id"))
                         .eq(QStringLiteral("owner_uid"), ownerUid)
                         .eq(QStringLiteral("item_id"), itemId)
                         .maybeSingle();
    co_return row.has_value();
}

QCoro::Task<QJsonValue> SupabaseItemsBackend::addItem(QJsonObject params)
{
    co_return co_await client().rpc(QStringLiteral("add_item_with_totals"), params);
}

QCoro::Task<> SupabaseItemsBackend::upsertSupplier(QJsonObject row)
{
    co_await client().from(QStringLiteral("cli_company")).upsert(row, QStringLiteral("won_uid,comid")).execute();
}

// A missing row and a null or absent percents all give nullopt; any other JSON value, a 0 or a
// text included, is returned as it is.
QCoro::Task<std::optional<QJsonValue>> SupabaseItemsBackend::supplierPercent(QString ownerUid, QString supplierKey)
{
    const auto row = co_await client()
                         .from(QStringLiteral("cli_company"))
                         .select(QStringLiteral("percents"))
                         .eq(QStringLiteral("won_uid"), ownerUid)
                         .eq(QStringLiteral("comid"), supplierKey)
                         .maybeSingle();
    if (!row || row->value(QStringLiteral("percents")).isNull() || row->value(QStringLiteral("percents")).isUndefined())
        co_return std::nullopt;
    co_return row->value(QStringLiteral("percents"));
}

// Unlike supplierPercent, a row whose pplan is null or absent returns that null or undefined value
// rather than nullopt.
QCoro::Task<std::optional<QJsonValue>> SupabaseItemsBackend::accountPlan(QString ownerUid)
{
    const auto row = co_await client()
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
    // Runs even without a client, so an older channel is always forgotten before a new one could
    // be made.
    stopListening();
    if (!m_client)
        return;
    auto* channel = client().channel(name);
    // Only UPDATE events on the control_client row whose uid equals ownerUid are delivered, and
    // the callback receives the change's record.
    channel->onPostgresChanges(backend::ChangeEvent::Update, QStringLiteral("control_client"),
                               QStringLiteral("uid=eq.") + ownerUid,
                               [onUpdate](const backend::RealtimeChange& change) { onUpdate(change.record); });
    channel->subscribe();
    m_channel = channel;
}

void SupabaseItemsBackend::stopListening()
{
    // A pointer that no longer holds a channel gives null here; clearing m_channel before removal
    // makes a second call, such as the destructor's, a no-op.
    auto* channel = qobject_cast<backend::RealtimeChannel*>(m_channel.data());
    m_channel = nullptr;
    if (channel && m_client)
        client().removeChannel(channel);
}

// Up to ten dictionary rows whose item_id starts with prefix, ignoring case; a % or _ inside
// prefix also acts as a wildcard.
QCoro::Task<QJsonArray> SupabaseItemsBackend::searchGlobalItems(QString prefix)
{
    co_return co_await client()
        .from(QStringLiteral("global_item_dictionary"))
        .select(QStringLiteral("*"))
        .ilike(QStringLiteral("item_id"), prefix + u'%')
        .limit(10)
        .execute();
}
