#pragma once

#include "backend/supabase_client.h"
#include "core_export.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <exception>
#include <functional>

#include <qcorotask.h>

/// How the money and staff pages read the rows the backend answers: each row once as an object, and a column's
/// value as the text the page shows.
namespace MoneyRows {

/// A value as text: a string as it is, a number in full (17 significant digits), anything else empty.
CORVANTA_CORE_EXPORT QString textOf(const QJsonValue& value);

/// A row's value as text (see `textOf`).
CORVANTA_CORE_EXPORT QString text(const QJsonObject& row, const char* name);

/// The rows of an answer, in its order; an entry that is not an object reads as an empty row.
CORVANTA_CORE_EXPORT QList<QJsonObject> objects(const QJsonArray& rows);

/// The typed records of `rows`, in their order: each row read once by `Record::fromRow`.
template <typename Record, typename Row> QList<Record> records(const QList<Row>& rows)
{
    QList<Record> out;
    out.reserve(rows.size());
    for (const Row& row : rows)
        out << Record::fromRow(row);
    return out;
}

/// The rows of a read, or the failure that ended it (then no rows).
struct Read
{
    QList<QJsonObject> rows;
    std::exception_ptr failure;
};

/// Every row of `query` (read range after range, see PagedRead), each once as an object; a failure is kept in the
/// answer, not raised, so the page decides what it shows.
CORVANTA_CORE_EXPORT QCoro::Task<Read> readAll(backend::TableQuery query);

/// A page's whole list of the signed-in account's rows, or the line the page shows in its place.
struct Listing
{
    QList<QJsonObject> rows;
    /// Empty when the rows were read; "User not logged in." without an account; else `failurePrefix` and the
    /// failure's text (then no rows).
    QString error;
};

/// Every row of the query `forAccount` makes for the account `uid` (see readAll); without an account nothing is
/// read.
CORVANTA_CORE_EXPORT QCoro::Task<Listing> listing(QString uid, std::function<backend::TableQuery(QString)> forAccount,
                                                  QString failurePrefix);

} // namespace MoneyRows
