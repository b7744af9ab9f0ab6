/*
 * Fakes the item page's server calls from the test's settings: each call records itself, takes its
 * answer before a timer wait, then answers or throws. Answers that end after this backend was
 * destroyed still return but record nothing, because the destructor clears the shared alive flag
 * they hold. A successful add also makes its item id exist for later existence checks.
 */
#include "fake_items_backend.h"

#include <qcorotimer.h>

#include <chrono>
#include <stdexcept>

QCoro::Task<bool> FakeItemsBackend::itemExists(QString ownerUid, QString itemId)
{
    Q_UNUSED(ownerUid);
    existenceReads << itemId;
    const bool found = existingIds.contains(itemId);
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    co_return found;
}

QCoro::Task<QJsonValue> FakeItemsBackend::addItem(QJsonObject params)
{
    addCalls << params;
    const QString error = addError;
    const QJsonObject answer = addAnswer;
    // Held by the call, so the flag outlives this backend; members are touched after the wait only
    // while it is true.
    const std::shared_ptr<bool> alive = m_alive;
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    if (!error.isEmpty()) {
        if (*alive)
            ++addsAnswered;
        throw std::runtime_error(error.toStdString());
    }
    if (*alive) {
        // So a following itemExists for the added p_item_id answers true.
        existingIds.insert(params.value(QStringLiteral("p_item_id")).toString());
        ++addsAnswered;
    }
    co_return answer;
}

QCoro::Task<> FakeItemsBackend::upsertSupplier(QJsonObject row)
{
    supplierRows << row;
    const bool fails = supplierUpsertFails;
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    if (fails)
        throw std::runtime_error("permission denied for table cli_company");
}

QCoro::Task<std::optional<QJsonValue>> FakeItemsBackend::supplierPercent(QString ownerUid, QString supplierKey)
{
    Q_UNUSED(ownerUid);
    percentReads << supplierKey;
    const int delay = percentDelayMs.value(supplierKey, 1);
    const auto it = percents.constFind(supplierKey);
    // A supplier key with no percent set answers nothing, after the default 1 ms delay.
    const std::optional<QJsonValue> answer = it == percents.constEnd() ? std::nullopt : std::optional(*it);
    const std::shared_ptr<bool> alive = m_alive;
    co_await QCoro::sleepFor(std::chrono::milliseconds(delay));
    if (*alive)
        percentsAnswered << supplierKey;
    co_return answer;
}

QCoro::Task<std::optional<QJsonValue>> FakeItemsBackend::accountPlan(QString ownerUid)
{
    Q_UNUSED(ownerUid);
    ++planReads;
    const auto answer = plan;
    const std::shared_ptr<bool> alive = m_alive;
    co_await QCoro::sleepFor(std::chrono::milliseconds(planDelayMs));
    if (*alive)
        ++plansAnswered;
    co_return answer;
}

void FakeItemsBackend::listenAccountRecord(QString name, QString ownerUid, std::function<void(QJsonObject)> onUpdate)
{
    Q_UNUSED(ownerUid);
    channelName = name;
    onAccountUpdate = std::move(onUpdate);
}

void FakeItemsBackend::stopListening()
{
    ++channelsStopped;
    onAccountUpdate = {};
}

QCoro::Task<QJsonArray> FakeItemsBackend::searchGlobalItems(QString prefix)
{
    globalSearches << prefix;
    const QString error = globalError;
    QJsonArray rows;
    for (const QJsonObject& row : std::as_const(globalRows)) {
        // Filtered before the wait: the first 10 matches in globalRows order, so prefix "ab" takes
        // "AB12" as well.
        if (rows.size() < 10 && row.value(QStringLiteral("item_id")).toString().startsWith(prefix, Qt::CaseInsensitive))
            rows.append(row);
    }
    const int delay = globalDelayMs.value(prefix, 1);
    const std::shared_ptr<bool> alive = m_alive;
    co_await QCoro::sleepFor(std::chrono::milliseconds(delay));
    if (*alive)
        globalAnswered << prefix;
    // The search counts as answered even when it then throws.
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
    co_return rows;
}
