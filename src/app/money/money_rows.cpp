/*
 * Turns backend answers into rows and shown text for the money and staff pages: readAll collects
 * every range of a paged query and catches its failure into a Read, and listing builds on it,
 * checking the account first and turning a failure into the page's error line.
 */
#include "money/money_rows.h"

#include "backend/failure_text.h"
#include "backend/paged_read.h"

#include <QJsonValue>

namespace MoneyRows {

QString textOf(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    return {};
}

QString text(const QJsonObject& row, const char* name)
{
    return textOf(row.value(QLatin1String(name)));
}

QList<QJsonObject> objects(const QJsonArray& rows)
{
    QList<QJsonObject> list;
    list.reserve(rows.size());
    for (const QJsonValue& v : rows)
        list << v.toObject();
    return list;
}

QCoro::Task<Read> readAll(backend::TableQuery query)
{
    Read read;
    try {
        read.rows = objects(co_await PagedRead::all(std::move(query)));
    } catch (...) {
        read.failure = std::current_exception();
    }
    co_return read;
}

QCoro::Task<Listing> listing(QString uid, std::function<backend::TableQuery(QString)> forAccount, QString failurePrefix)
{
    // An empty uid returns before forAccount is called, so no query is built or sent.
    if (uid.isEmpty())
        co_return Listing { {}, QStringLiteral("User not logged in.") };
    const Read read = co_await readAll(forAccount(uid));
    if (read.failure)
        co_return Listing { {}, failurePrefix + FailureText::of(read.failure) };
    co_return Listing { read.rows, {} };
}

} // namespace MoneyRows
