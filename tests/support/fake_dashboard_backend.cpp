/*
 * Fakes the dashboard's server reads from the test's settings: each read records itself, looks up
 * its answer, waits where a delay is set, then answers or throws, and listening only stores the
 * change callback for the test to fire. Counter and chart reads also note when they end, so a test
 * can check the order answers arrive in.
 */
#include "fake_dashboard_backend.h"

#include <qcorotimer.h>

#include <chrono>
#include <stdexcept>

QCoro::Task<std::optional<QJsonObject>> FakeDashboardBackend::counterRow(QString table, QString chart,
                                                                         QString periodKey, QString)
{
    const QString key = table + QLatin1Char('/') + chart + QLatin1Char('/') + periodKey;
    counterReads << key;
    const bool fails = failingCounterRows.contains(key);
    if (counterRowDelayMs > 0)
        co_await QCoro::sleepFor(std::chrono::milliseconds(counterRowDelayMs));
    // Noted before a failing read throws, so failed reads count as ended too.
    counterAnswered << key;
    if (fails)
        throw std::runtime_error("counter row read failed");
    const auto it = counterRows.constFind(key);
    if (it == counterRows.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<QJsonValue> FakeDashboardBackend::stockSalesOverview()
{
    co_return overview;
}

QCoro::Task<QJsonArray> FakeDashboardBackend::salesDays(QString ownerUid, QString firstDay, QString lastDay)
{
    const qsizetype n = chartReads.size();
    chartReads.append({ ownerUid, firstDay, lastDay });
    // n is this call's index: with two queued answers the first call gets the first and every
    // later call the second; none queued answers no rows at once.
    const ChartAnswer answer = chartAnswers.isEmpty() ? ChartAnswer() : chartAnswers.value(n, chartAnswers.last());
    if (answer.delayMs > 0)
        co_await QCoro::sleepFor(std::chrono::milliseconds(answer.delayMs));
    ++chartsAnswered;
    co_return answer.rows;
}

void FakeDashboardBackend::listenCounters(QString ownerUid, std::function<void()> change)
{
    listenedOwner = ownerUid;
    onChange = std::move(change);
}

void FakeDashboardBackend::stopListening()
{
    ++stopped;
    // Cleared so no later change is passed on; stopped counts the stops.
    onChange = nullptr;
}

QCoro::Task<QJsonArray> FakeDashboardBackend::recordListRows(QString table, QString)
{
    listReads << table;
    const QString error = listError;
    const QJsonArray answer = listRows.value(table);
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
    co_return answer;
}

QCoro::Task<QJsonArray> FakeDashboardBackend::itemTotalRows(QString)
{
    // Shares listError with the list reads, so setting it fails both.
    const QString error = listError;
    const QJsonArray answer = itemRows;
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
    co_return answer;
}

QCoro::Task<QJsonArray> FakeDashboardBackend::monthItemRows(QString, QString itemId)
{
    monthReads << itemId;
    const QJsonArray answer = monthRows.value(itemId);
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    co_return answer;
}
