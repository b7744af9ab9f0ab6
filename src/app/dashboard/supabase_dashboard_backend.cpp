/*
 * Implements the dashboard backend over a Supabase client. Each read builds a table query or RPC
 * call filtered by the owner's uid and awaits it, and the long reads go through PagedRead.
 * listenCounters opens one realtime channel per counter table and calls back on any change. The
 * client pointer may be null: reads then throw through client(), ownerUid() returns an empty
 * string, and listening does nothing. m_channels holds the open channels from listenCounters until
 * stopListening, which the destructor also calls.
 */
#include "backend/paged_read.h"
#include "backend/supabase_client.h"
#include "dashboard/dashboard_backend.h"

#include <stdexcept>

SupabaseDashboardBackend::SupabaseDashboardBackend(backend::SupabaseClient* client)
    : m_client(client)
{
}

SupabaseDashboardBackend::~SupabaseDashboardBackend()
{
    stopListening();
}

// Every query goes through here, so a missing client surfaces as a runtime_error in the awaiting
// coroutine.
backend::SupabaseClient& SupabaseDashboardBackend::client() const
{
    if (!m_client)
        throw std::runtime_error("Not connected to the backend.");
    return *m_client;
}

QString SupabaseDashboardBackend::ownerUid() const
{
    return m_client ? m_client->auth().currentUserId() : QString();
}

QCoro::Task<std::optional<QJsonObject>> SupabaseDashboardBackend::counterRow(QString table, QString chart,
                                                                             QString periodKey, QString ownerUid)
{
    // The three equality filters pick one account, one row kind and one period key; limit(1) caps
    // the answer at a single row.
    co_return co_await client()
        .from(table)
        .select()
        .eq(QStringLiteral("owner_uid"), ownerUid)
        .eq(QStringLiteral("chart"), chart)
        .eq(QStringLiteral("record_date"), periodKey)
        .limit(1)
        .maybeSingle();
}

QCoro::Task<QJsonValue> SupabaseDashboardBackend::stockSalesOverview()
{
    co_return co_await client().rpc(QStringLiteral("get_stock_sales_overview"));
}

QCoro::Task<QJsonArray> SupabaseDashboardBackend::salesDays(QString ownerUid, QString firstDay, QString lastDay)
{
    // Both bounds are inclusive, and the rows come back oldest first.
    co_return co_await client()
        .from(QStringLiteral("daily_other_record"))
        .select(QStringLiteral("record_date, chart, cntc"))
        .eq(QStringLiteral("owner_uid"), ownerUid)
        .eq(QStringLiteral("chart"), QStringLiteral("charta"))
        .gte(QStringLiteral("record_date"), firstDay)
        .lte(QStringLiteral("record_date"), lastDay)
        .order(QStringLiteral("record_date"), true)
        .execute();
}

QCoro::Task<QJsonArray> SupabaseDashboardBackend::recordListRows(QString table, QString ownerUid)
{
    // (record_date, chart) is unique within an account, so the ranges of the read never overlap.
    co_return co_await PagedRead::all(client()
                                          .from(table)
                                          .select()
                                          .eq(QStringLiteral("owner_uid"), ownerUid)
                                          .order(QStringLiteral("record_date"), false)
                                          .order(QStringLiteral("chart"), true));
}

namespace {

backend::TableQuery itemTotalQuery(backend::SupabaseClient& client, const QString& ownerUid)
{
    // The item id last makes the order unique (one row per bucket and item).
    return client.from(QStringLiteral("lfst_item_sell"))
        .select(QStringLiteral("owner_uid, sell_lfst, item_id, ans, qty, bby, bmp, csp"))
        .eq(QStringLiteral("owner_uid"), ownerUid)
        .order(QStringLiteral("ans"), true)
        .order(QStringLiteral("sell_lfst"), false)
        .order(QStringLiteral("item_id"), true);
}

} // namespace

// This version reads every row into one array and then sums it. The Supabase version below instead
// feeds each range into a Sum as it arrives.
QCoro::Task<QList<ItemTotal>> DashboardBackend::itemTotals(QString ownerUid)
{
    co_return ItemTotals::sum(co_await itemTotalRows(ownerUid));
}

QCoro::Task<QJsonArray> SupabaseDashboardBackend::itemTotalRows(QString ownerUid)
{
    co_return co_await PagedRead::all(itemTotalQuery(client(), ownerUid));
}

QCoro::Task<QList<ItemTotal>> SupabaseDashboardBackend::itemTotals(QString ownerUid)
{
    // PagedRead hands the ranges over in read order, which is the order the first-row-names-the-total rule needs.
    ItemTotals::Sum sum;
    co_await PagedRead::each(itemTotalQuery(client(), ownerUid), [&sum](const QJsonArray& rows) { sum.add(rows); });
    co_return sum.take();
}

QCoro::Task<QJsonArray> SupabaseDashboardBackend::monthItemRows(QString ownerUid, QString itemId)
{
    co_return co_await PagedRead::all(
        client()
            .from(QStringLiteral("month_item_sell"))
            .select(QStringLiteral("owner_uid, sell_month, item_id, ans, qty, bby, bmp, csp"))
            .eq(QStringLiteral("owner_uid"), ownerUid)
            .eq(QStringLiteral("item_id"), itemId)
            .order(QStringLiteral("sell_month"), false));
}

const QList<QPair<QString, QString>>& SupabaseDashboardBackend::channels()
{
    static const QList<QPair<QString, QString>> all {
        { QStringLiteral("dashboard-daily-"), QStringLiteral("daily_other_record") },
        { QStringLiteral("dashboard-month-"), QStringLiteral("month_other_record") },
        { QStringLiteral("dashboard-year-"), QStringLiteral("year_other_record") },
        { QStringLiteral("dashboard-total-"), QStringLiteral("total_other_record") },
    };
    return all;
}

void SupabaseDashboardBackend::listenCounters(QString ownerUid, std::function<void()> onChange)
{
    stopListening();
    // stopListening runs first, so a repeated call, or a call made without a client or a uid,
    // leaves no channel from an earlier listen open.
    if (!m_client || ownerUid.isEmpty())
        return;
    for (const auto& [prefix, table] : channels()) {
        // Each channel name joins a prefix with the uid, for example "dashboard-daily-" followed
        // by the uid. The "owner_uid=eq." filter limits the changes to that account's rows.
        auto* channel = client().channel(prefix + ownerUid);
        channel->onPostgresChanges(backend::ChangeEvent::All, table, QStringLiteral("owner_uid=eq.") + ownerUid,
                                   [onChange](const backend::RealtimeChange&) { onChange(); });
        channel->subscribe();
        m_channels.append(channel);
    }
}

void SupabaseDashboardBackend::stopListening()
{
    // The list is swapped out before the null check, so the channels are forgotten even when there
    // is no client. A QPointer whose object is gone yields null, the cast fails, and that channel
    // is skipped.
    const QList<QPointer<QObject>> open = std::exchange(m_channels, {});
    if (!m_client)
        return;
    for (const QPointer<QObject>& c : open) {
        if (auto* channel = qobject_cast<backend::RealtimeChannel*>(c.data()))
            client().removeChannel(channel);
    }
}
