#pragma once

#include "core_export.h"
#include "dashboard/item_totals.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <functional>
#include <optional>

namespace backend {
class SupabaseClient;
}

/// What the dashboard pages ask of the backend. The program uses SupabaseDashboardBackend; a test may put one of its
/// own in its place. Every request throws the backend's error.
class CORVANTA_CORE_EXPORT DashboardBackend
{
public:
    virtual ~DashboardBackend() = default;

    /// The signed-in account id, empty when nobody is signed in.
    virtual QString ownerUid() const = 0;
    /// The one counter row of a row kind and period key in a counter table, or nothing.
    virtual QCoro::Task<std::optional<QJsonObject>> counterRow(QString table, QString chart, QString periodKey,
                                                               QString ownerUid)
        = 0;
    /// `get_stock_sales_overview`, without parameters.
    virtual QCoro::Task<QJsonValue> stockSalesOverview() = 0;
    /// The "charta" day rows ("record_date, chart, cntc") from `firstDay` to `lastDay`, oldest first.
    virtual QCoro::Task<QJsonArray> salesDays(QString ownerUid, QString firstDay, QString lastDay) = 0;
    /// Every counter row of the account in a counter table ("daily_other_record", "month_other_record" or
    /// "year_other_record"), newest period first and then by row kind, read whole however many reads it takes.
    virtual QCoro::Task<QJsonArray> recordListRows(QString table, QString ownerUid) = 0;
    /// Every `lfst_item_sell` row of the account ("owner_uid, sell_lfst, item_id, ans, qty, bby, bmp, csp"), by
    /// name and then newest bucket first, read whole.
    virtual QCoro::Task<QJsonArray> itemTotalRows(QString ownerUid) = 0;
    /// The item totals summed from those rows (ItemTotals::sum).
    virtual QCoro::Task<QList<ItemTotal>> itemTotals(QString ownerUid);
    /// The `month_item_sell` rows of one item, newest month first.
    virtual QCoro::Task<QJsonArray> monthItemRows(QString ownerUid, QString itemId) = 0;
    /// Opens one channel per counter table, named "dashboard-daily-", "dashboard-month-", "dashboard-year-" and
    /// "dashboard-total-" followed by the account id, each on every change of the account's rows; replaces earlier
    /// channels.
    virtual void listenCounters(QString ownerUid, std::function<void()> onChange) = 0;
    /// Removes the channels listenCounters opened.
    virtual void stopListening() = 0;
};

/// The dashboard backend over a backend client.
class CORVANTA_CORE_EXPORT SupabaseDashboardBackend : public DashboardBackend
{
public:
    /// client: must outlive the backend; none answers no account and fails every request.
    explicit SupabaseDashboardBackend(backend::SupabaseClient* client);
    ~SupabaseDashboardBackend() override;
    QString ownerUid() const override;
    QCoro::Task<std::optional<QJsonObject>> counterRow(QString table, QString chart, QString periodKey,
                                                       QString ownerUid) override;
    QCoro::Task<QJsonValue> stockSalesOverview() override;
    QCoro::Task<QJsonArray> salesDays(QString ownerUid, QString firstDay, QString lastDay) override;
    QCoro::Task<QJsonArray> recordListRows(QString table, QString ownerUid) override;
    QCoro::Task<QJsonArray> itemTotalRows(QString ownerUid) override;
    /// Sums each read's rows as it comes in, while the next reads are on their way.
    QCoro::Task<QList<ItemTotal>> itemTotals(QString ownerUid) override;
    QCoro::Task<QJsonArray> monthItemRows(QString ownerUid, QString itemId) override;
    void listenCounters(QString ownerUid, std::function<void()> onChange) override;
    void stopListening() override;

    /// The channel name prefixes with their tables, in the order they are opened.
    static const QList<QPair<QString, QString>>& channels();

private:
    backend::SupabaseClient& client() const;

    backend::SupabaseClient* m_client;
    QList<QPointer<QObject>> m_channels;
};
