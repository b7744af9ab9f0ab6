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
    /// The list reads' answers by table; the item totals' and the months' (by item id) answers.
    QHash<QString, QJsonArray> listRows;
    QJsonArray itemRows;
    QHash<QString, QJsonArray> monthRows;
    /// Counter row reads of these "table/chart/period key" keys fail; every counter row read waits this long.
    QStringList failingCounterRows;
    int counterRowDelayMs = 0;
    QString listError;

    QStringList counterReads;
    QList<QStringList> chartReads; // owner, first day, last day
    /// Reads that have ended (answered or failed), in the order the answers left.
    QStringList counterAnswered; // keys
    int chartsAnswered = 0;
    QStringList listReads; // tables
    QStringList monthReads; // item ids
    QString listenedOwner;
    std::function<void()> onChange;
    int stopped = 0;

    QString ownerUid() const override { return owner; }
    QCoro::Task<std::optional<QJsonObject>> counterRow(QString table, QString chart, QString periodKey,
                                                       QString ownerUid) override;
    QCoro::Task<QJsonValue> stockSalesOverview() override;
    QCoro::Task<QJsonArray> salesDays(QString ownerUid, QString firstDay, QString lastDay) override;
    QCoro::Task<QJsonArray> recordListRows(QString table, QString ownerUid) override;
    QCoro::Task<QJsonArray> itemTotalRows(QString ownerUid) override;
    QCoro::Task<QJsonArray> monthItemRows(QString ownerUid, QString itemId) override;
    void listenCounters(QString ownerUid, std::function<void()> change) override;
    void stopListening() override;
};
