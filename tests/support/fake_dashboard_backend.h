#pragma once

#include "dashboard/dashboard_backend.h"

#include <QHash>
#include <QJsonArray>
#include <QList>

/// A dashboard backend whose answers and delays the test sets, recording every call. Counter rows are keyed by
/// "table/chart/period key"; chart reads answer the queued answers in call order (the last one repeats).
class FakeDashboardBackend : public DashboardBackend
{
public:
    struct ChartAnswer
    {
        QJsonArray rows;
        int delayMs = 0;
    };

    QString owner = QStringLiteral("owner-1");
    QHash<QString, QJsonObject> counterRows;
    QJsonValue overview = QJsonArray { QJsonObject { { "total_products", 3 }, { "total_suppliers", 1 } } };
    QList<ChartAnswer> chartAnswers;

    QStringList counterReads;
    QList<QStringList> chartReads; // owner, first day, last day
    QString listenedOwner;
    std::function<void()> onChange;
    int stopped = 0;

    QString ownerUid() const override { return owner; }
    QCoro::Task<std::optional<QJsonObject>> counterRow(QString table, QString chart, QString periodKey,
                                                       QString ownerUid) override;
    QCoro::Task<QJsonValue> stockSalesOverview() override;
    QCoro::Task<QJsonArray> salesDays(QString ownerUid, QString firstDay, QString lastDay) override;
    void listenCounters(QString ownerUid, std::function<void()> change) override;
    void stopListening() override;
};
