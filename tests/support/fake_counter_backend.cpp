/*
 * Fakes the counter page's server calls from the test's settings: each method records its call at
 * once, copies the settings it needs, waits on a timer, then answers or throws. Settings changed
 * while a call waits do not change that call's answer.
 */
#include "fake_counter_backend.h"

#include "backend/supabase_client.h"

#include <qcorotimer.h>

#include <chrono>
#include <stdexcept>

QCoro::Task<QJsonArray> FakeCounterBackend::searchItems(QString ownerUid, QString cleanedQuery)
{
    Q_UNUSED(ownerUid);
    searches << cleanedQuery;
    const int delay = searchDelayMs.value(cleanedQuery, 0);
    const QString error = searchError;
    const QJsonArray rows = searchRows.value(cleanedQuery);
    co_await QCoro::sleepFor(std::chrono::milliseconds(delay));
    // Counted before the error is thrown, so a failed search also counts as ended.
    ++searchesAnswered;
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
    co_return rows;
}

QCoro::Task<QJsonArray> FakeCounterBackend::readItem(QString ownerUid, QString itemId, QString columns)
{
    Q_UNUSED(ownerUid);
    reads << itemId + u'|' + columns;
    const QString error = readError;
    const auto it = items.constFind(itemId);
    const QJsonObject row = it == items.constEnd() ? QJsonObject() : *it;
    const bool found = it != items.constEnd();
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
    if (!found)
        co_return QJsonArray();
    // Answer only the asked columns, JSON paths under their last key, as the server does.
    QJsonObject out;
    for (const QString& col : columns.split(u',')) {
        const QString c = col.trimmed();
        // For example "data->>price" on a row whose data holds price 12.5 answers price "12.5"; a
        // missing or null key answers null.
        if (c.startsWith(QLatin1String("data->>"))) {
            const QString key = c.mid(7);
            const QJsonValue v = row.value(QStringLiteral("data")).toObject().value(key);
            out.insert(key,
                       v.isUndefined() || v.isNull() ? QJsonValue()
                           : v.isString()            ? v
                                                     : QJsonValue(QString::number(v.toDouble())));
        } else {
            // A plain column the row lacks is inserted as undefined, which QJsonObject leaves out
            // of the answer.
            out.insert(c, row.value(c));
        }
    }
    co_return QJsonArray { out };
}

QCoro::Task<QJsonValue> FakeCounterBackend::callRpc(QString name, QJsonObject args)
{
    rpcCalls.append({ name, args });
    const QString error = rpcError;
    // The call's own index, so lostAnswers holding 0 loses the first call's answer though the call
    // stays recorded.
    const bool lost = lostAnswers.contains(rpcCalls.size() - 1);
    co_await QCoro::sleepFor(std::chrono::milliseconds(rpcDelayMs));
    // A set rpcError wins over a lost answer.
    if (!error.isEmpty())
        throw backend::BackendError(error, 400);
    if (lost)
        throw backend::BackendError(QStringLiteral("Request timed out: no answer from the server within 20 s"), 0,
                                    QStringLiteral("timeout"));
    co_return QJsonValue(QStringLiteral("ok"));
}
