#pragma once

#include "local_backend/row_filter.h"
#include "local_backend/row_order.h"
#include "local_backend/table_schema.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <QVariantList>

struct sqlite3;

namespace localbackend {

/// Turns parsed filters and orderings into SQL for one table. Identifiers come only from the
/// table's declaration; every value from a request is appended to `binds` and written as `?`.
class SqlFilter
{
public:
    /// A declared identifier in double quotes.
    static QString quoted(const QString& identifier);

    /// The WHERE text of all filter nodes together; "1" when there are none. `prefixIndexed` is set
    /// when a condition can walk a prefix-search index.
    static QString where(const RowFilter& filter, const TableDecl& table, QVariantList& binds,
                         bool* prefixIndexed = nullptr);
    static QString node(const RowFilter::Node& node, const TableDecl& table, QVariantList& binds,
                        bool* prefixIndexed = nullptr);
    /// `col IS ?` for each entry: equality that also matches a null with a null.
    static QString equality(const QJsonObject& match, const TableDecl& table, QVariantList& binds);
    /// ORDER BY terms followed by the insertion order, so equal keys keep a stable order.
    static QString orderBy(const RowOrder& order, const TableDecl& table, QVariantList& binds);

    /// The SQL value a column stores for a JSON value already checked against the column type.
    static QVariant stored(const ColumnDecl& column, const QJsonValue& value);
    /// The JSON value of a stored SQL value.
    static QJsonValue json(const ColumnDecl& column, const QVariant& value);
    /// The value expression an index on a prefix-searched path is built on.
    static QString prefixIndexExpression(const ColumnPath& path);
    /// The value expression an index on a pattern-scanned path is built on, as filters on the path write it.
    static QString patternIndexExpression(const ColumnPath& path);

    /// Registers the SQL functions the filters use (LIKE with the hosted rules, jsonb containment).
    static void registerFunctions(sqlite3* db);
};

} // namespace localbackend
