/*
 * Fakes the purchase page's server calls from the test's settings: each call copies its settings,
 * waits on a timer, then answers or throws, recording calls and stored rows. Writes that fail
 * store nothing, except that insertInvoice can store its row and still fail, which hasInvoice then
 * finds. Live rows are streamed through the test's own client.
 */
#include "fake_purchase_backend.h"

#include "backend/supabase_client.h"

#include <qcorotimer.h>

#include <chrono>
#include <stdexcept>

QCoro::Task<QJsonArray> FakePurchaseBackend::searchItems(QString ownerUid, QString cleanedQuery)
{
    Q_UNUSED(ownerUid);
    searches << cleanedQuery;
    const int delay = searchDelayMs.value(cleanedQuery, 0);
    const QString error = searchError;
    const QJsonArray rows = searchRows.value(cleanedQuery);
    co_await QCoro::sleepFor(std::chrono::milliseconds(delay));
    answered << cleanedQuery;
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
    co_return rows;
}

QCoro::Task<QJsonArray> FakePurchaseBackend::searchItemsByPrefix(QString ownerUid, QString prefix, int limit)
{
    searchLimits << limit;
    // Delegates after noting the limit, so a prefix search also shows in searches and answered,
    // with its own delay and error.
    co_return co_await searchItems(ownerUid, prefix);
}

QCoro::Task<QJsonArray> FakePurchaseBackend::readItem(QString ownerUid, QString itemId)
{
    Q_UNUSED(ownerUid);
    reads << itemId;
    const QString error = readError;
    const auto it = items.constFind(itemId);
    const bool found = it != items.constEnd();
    const QJsonObject row = found ? *it : QJsonObject();
    co_await QCoro::sleepFor(std::chrono::milliseconds(readDelayMs.value(itemId, 1)));
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
    co_return found ? QJsonArray { row } : QJsonArray();
}

QCoro::Task<> FakePurchaseBackend::applyStockAction(QJsonObject args)
{
    const QString error = stockError;
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    if (!error.isEmpty())
        throw backend::BackendError(error, 400); // the server's refusal: nothing applied
    // Recorded only after the wait and without error, so a refused action is never in
    // stockActions.
    stockActions << args;
}

QCoro::Task<> FakePurchaseBackend::insertInvoice(QJsonObject row)
{
    const QString error = invoiceError;
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
    invoices << row;
    // The row is already stored here, so a retry that checks hasInvoice finds it.
    if (!invoiceAnswerLost.isEmpty())
        throw std::runtime_error(invoiceAnswerLost.toStdString());
}

QCoro::Task<bool> FakePurchaseBackend::hasInvoice(QJsonObject row)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    // Checked after the wait, so a row inserted meanwhile is found; rows compare by their whole
    // content.
    co_return invoices.contains(row);
}

backend::TableStream* FakePurchaseBackend::streamItems(QString ownerUid)
{
    if (!streamClient)
        throw std::logic_error("The fake purchase backend streams from the test's client: set streamClient");
    return streamClient->stream(QStringLiteral("all_client_data"),
                                { QStringLiteral("owner_uid"), QStringLiteral("item_id") }, QStringLiteral("owner_uid"),
                                ownerUid);
}
