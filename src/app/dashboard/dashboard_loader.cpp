/*
 * Runs the dashboard's reads as coroutines over a shared backend and hands the rows to
 * DashboardFigures to turn them into figures. loadCard gathers one period's counter rows, one row
 * kind at a time. loadDashboard calls loadCard for the day, month, year and all-time tables with
 * the matching period keys, then reads the all-time "memo_count" row and the overview.
 * loadSalesDays turns a span of days into a first and a last day key for one ranged read. Each
 * await finishes before the next request starts, so the requests run one after another.
 */
#include "dashboard/dashboard_loader.h"

QCoro::Task<DashboardCardData> DashboardLoader::loadCard(std::shared_ptr<DashboardBackend> backend, QString periodKey,
                                                         QString table, QString ownerUid)
{
    QHash<QString, QJsonObject> rows;
    for (const QString& chart : DashboardFigures::cardCharts()) {
        const std::optional<QJsonObject> row = co_await backend->counterRow(table, chart, periodKey, ownerUid);
        // An absent row is left out of the hash rather than stored empty; card() then counts that
        // kind as zeros.
        if (row)
            rows.insert(chart, *row);
    }
    co_return DashboardFigures::card(rows);
}

QCoro::Task<DashboardSnapshot> DashboardLoader::loadDashboard(std::shared_ptr<DashboardBackend> backend,
                                                              QString ownerUid, QDate today)
{
    DashboardSnapshot s;
    s.today
        = co_await loadCard(backend, DashboardFigures::dayKey(today), QStringLiteral("daily_other_record"), ownerUid);
    s.month
        = co_await loadCard(backend, DashboardFigures::monthKey(today), QStringLiteral("month_other_record"), ownerUid);
    s.year
        = co_await loadCard(backend, DashboardFigures::yearKey(today), QStringLiteral("year_other_record"), ownerUid);
    s.total = co_await loadCard(backend, QStringLiteral("total"), QStringLiteral("total_other_record"), ownerUid);
    const std::optional<QJsonObject> memoCount = co_await backend->counterRow(
        QStringLiteral("total_other_record"), QStringLiteral("memo_count"), QStringLiteral("total"), ownerUid);
    s.stock = DashboardFigures::stockRecord(memoCount);
    s.overview = DashboardFigures::readOverview(co_await backend->stockSalesOverview());
    co_return s;
}

QCoro::Task<QJsonArray> DashboardLoader::loadSalesDays(std::shared_ptr<DashboardBackend> backend, QString ownerUid,
                                                       QDateTime now, int days)
{
    const QString first = DashboardFigures::dayKey(DashboardFigures::chartFirstDay(now, days));
    const QString last = DashboardFigures::dayKey(now.date());
    co_return co_await backend->salesDays(ownerUid, first, last);
}
