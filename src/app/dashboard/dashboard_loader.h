#pragma once

#include "core_export.h"
#include "dashboard/dashboard_backend.h"
#include "dashboard/dashboard_figures.h"

#include <QDate>
#include <QJsonArray>

#include <qcorotask.h>

#include <memory>
#include <optional>

/// Everything the summary page shows from one load: the four periods, the current stock and the catalogue counts.
struct CORVANTA_CORE_EXPORT DashboardSnapshot
{
    DashboardCardData today;
    DashboardCardData month;
    DashboardCardData year;
    DashboardCardData total;
    DashboardCardData stock;
    /// Nothing when the overview answered no row: the page keeps the counts it has.
    std::optional<DashboardFigures::Overview> overview;
};

/// The dashboard's loads, request by request. The backend is shared so that a load still running when its page
/// has gone finishes on a live backend.
class CORVANTA_CORE_EXPORT DashboardLoader
{
public:
    /// One period's record: the seven row kinds read one after the other.
    static QCoro::Task<DashboardCardData> loadCard(std::shared_ptr<DashboardBackend> backend, QString periodKey,
                                                   QString table, QString ownerUid);
    /// Today, this month, this year and all time (as of `today`), then the "memo_count" row and the overview, in
    /// that order. Throws the first failure: a backend error or a count that is not an integer.
    static QCoro::Task<DashboardSnapshot> loadDashboard(std::shared_ptr<DashboardBackend> backend, QString ownerUid,
                                                        QDate today);
    /// The "charta" day rows of the `days` days ending on the day of `now`.
    static QCoro::Task<QJsonArray> loadSalesDays(std::shared_ptr<DashboardBackend> backend, QString ownerUid,
                                                 QDateTime now, int days);
};
