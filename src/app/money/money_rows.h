#pragma once

#include "backend/supabase_client.h"
#include "core_export.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <exception>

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

/// The rows of a read, or the failure that ended it (then no rows).
struct Read
{
    QList<QJsonObject> rows;
    std::exception_ptr failure;
};

/// Every row of `query` (read range after range, see PagedRead), each once as an object; a failure is kept in the
/// answer, not raised, so the page decides what it shows.
CORVANTA_CORE_EXPORT QCoro::Task<Read> readAll(backend::TableQuery query);

} // namespace MoneyRows
