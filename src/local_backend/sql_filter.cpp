/*
 * Translates parsed row filters, equality matches and orderings into SQLite WHERE and ORDER BY
 * text. Each operand is appended to a bind list in the order its '?' appears in that text, so the
 * caller must bind that same list to the statement. stored and json convert values between JSON
 * and SQLite per column type: bools become 0/1, and JSON columns hold compact JSON text. JSON
 * paths become json_extract and json_type calls. LIKE, ILIKE and containment run through pg_like,
 * pg_ilike and pg_contains, which registerFunctions must install on a connection before generated
 * SQL runs there.
 */
#include "local_backend/sql_filter.h"

#include "local_backend/value_compare.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <sqlite3.h>

#include <cmath>
#include <limits>

namespace localbackend {

namespace {

bool isDigits(const QString& text)
{
    // Empty text counts as not digits, so an empty key is written as a quoted member name rather
    // than an index.
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (!c.isDigit())
            return false;
    }
    return true;
}

// The JSON path of a column path's keys: $."key"[2]."other".
QString jsonPath(const QStringList& keys)
{
    QString path = QStringLiteral("$");
    for (const QString& key : keys)
        path += isDigits(key) ? QLatin1Char('[') + key + QLatin1Char(']') : QStringLiteral(".\"%1\"").arg(key);
    return path;
}

bool isLiteralSafe(const QString& text)
{
    for (const QChar c : text) {
        // Only ASCII letters, digits and '_' pass.
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_'))
            return false;
    }
    return true;
}

// A path a declaration names is written as a literal, so that the query matches the index built on
// it; any other path is bound.
QString pathArgument(const ColumnPath& path, const TableDecl& table, QVariantList& binds)
{
    // A declared path is written out (not bound) so that SQLite sees the expression its index was made on.
    bool declared
        = table.prefixSearched.contains(path.canonicalText()) || table.patternScanned.contains(path.canonicalText());
    // Every key must also pass, because a declared path is spliced between single quotes. A key
    // with any other character falls back to a bound path even when declared.
    for (const QString& key : path.keys())
        declared = declared && isLiteralSafe(key);
    const QString p = jsonPath(path.keys());
    if (declared)
        return QLatin1Char('\'') + p + QLatin1Char('\'');
    binds.append(p);
    return QStringLiteral("?");
}

// The SQL value at a path: numbers stay numbers, strings text, true/false 1/0, objects JSON text.
QString valueOf(const ColumnPath& path, const TableDecl& table, QVariantList& binds)
{
    const QString column = SqlFilter::quoted(path.column());
    if (!path.hasPath())
        return column;
    // A path into a column that is not JSON has no value, so it reads as NULL.
    if (path.decl().type != ColumnType::Json)
        return QStringLiteral("NULL");
    return QStringLiteral("json_extract(%1, %2)").arg(column, pathArgument(path, table, binds));
}

QString typeOf(const ColumnPath& path, const TableDecl& table, QVariantList& binds)
{
    if (path.decl().type != ColumnType::Json)
        return QStringLiteral("NULL");
    return QStringLiteral("json_type(%1, %2)").arg(SqlFilter::quoted(path.column()), pathArgument(path, table, binds));
}

// The text a JSON value has in SQL: strings as they are, true/false as words, numbers in digits.
QString textOf(const ColumnPath& path, const TableDecl& table, QVariantList& binds)
{
    // typeOf is built before valueOf so that their binds land in the order of the two placeholders
    // in the CASE text. json_type answers 'true' or 'false' for JSON booleans, where json_extract
    // gives 1 or 0, so the CASE restores the words.
    const QString type = typeOf(path, table, binds);
    const QString value = valueOf(path, table, binds);
    return QStringLiteral("(CASE %1 WHEN 'true' THEN 'true' WHEN 'false' THEN 'false' ELSE CAST(%2 AS TEXT) END)")
        .arg(type, value);
}

QVariant filterNumberValue(const QString& text)
{
    // Text that reads as a number binds as a 64-bit integer when it parses as one ("42"), and
    // otherwise as the double ValueCompare read ("4.5"). Text that is no number binds unchanged.
    const auto n = ValueCompare::number(text);
    if (!n)
        return text;
    bool ok = false;
    const qint64 i = text.trimmed().toLongLong(&ok);
    if (ok)
        return QVariant::fromValue<qlonglong>(i);
    return *n;
}

// An operand as the column's type reads it (checked when the filter was parsed).
QVariant operand(const ColumnDecl& column, const QString& text)
{
    switch (column.type) {
    case ColumnType::Int:
    case ColumnType::Numeric:
        return filterNumberValue(text);
    case ColumnType::Bool:
        // Text that ValueCompare cannot read as a boolean binds as 0.
        return QVariant::fromValue<qlonglong>(ValueCompare::boolean(text).value_or(false) ? 1 : 0);
    case ColumnType::Timestamptz: {
        const auto t = ValueCompare::timestamp(text);
        // A readable timestamp binds in ValueCompare's text form, and an unreadable one binds as
        // typed.
        return t ? ValueCompare::timestampText(*t) : text;
    }
    case ColumnType::Json: {
        // Wrapping the text in brackets lets a bare scalar such as 5 or "x" parse as JSON. Text
        // that is not exactly one JSON value binds as plain text.
        const QJsonDocument doc = QJsonDocument::fromJson(("[" + text + "]").toUtf8());
        if (doc.isArray() && doc.array().size() == 1)
            return SqlFilter::stored(column, doc.array().at(0));
        return text;
    }
    case ColumnType::Text:
        break;
    }
    return text;
}

QString comparison(RowFilter::Op op)
{
    switch (op) {
    case RowFilter::Op::Eq:
        return QStringLiteral("=");
    case RowFilter::Op::Neq:
        return QStringLiteral("<>");
    case RowFilter::Op::Gt:
        return QStringLiteral(">");
    case RowFilter::Op::Gte:
        return QStringLiteral(">=");
    case RowFilter::Op::Lt:
        return QStringLiteral("<");
    case RowFilter::Op::Lte:
        return QStringLiteral("<=");
    // condition handles Is, Like, Ilike, Cs and In before calling this, and any operator not
    // listed here maps to '='.
    default:
        return QStringLiteral("=");
    }
}

// The literal start of a LIKE pattern, lower-cased, when it is plain printable ASCII; empty
// otherwise. Values that match lie in [prefix, prefix with its last character raised).
QString asciiPrefix(const QString& pattern)
{
    QString prefix;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_'))
            break;
        // A backslash, a control character or anything from 0x7e up yields no prefix. The 0x7e
        // bound keeps the raised last character inside ASCII.
        if (c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() >= 0x7e)
            return {};
        prefix += c.toLower();
    }
    return prefix;
}

QString condition(const RowFilter::Node& node, const TableDecl& table, QVariantList& binds, bool* prefixIndexed)
{
    using Op = RowFilter::Op;
    const ColumnPath& path = *node.path;
    switch (node.op) {
    case Op::Is: {
        if (node.value == QLatin1String("null") || node.value == QLatin1String("unknown"))
            return valueOf(path, table, binds) + QStringLiteral(" IS NULL");
        if (node.value == QLatin1String("not_null"))
            return valueOf(path, table, binds) + QStringLiteral(" IS NOT NULL");
        const bool want = node.value == QLatin1String("true");
        if (path.hasPath())
            return typeOf(path, table, binds) + (want ? QStringLiteral(" IS 'true'") : QStringLiteral(" IS 'false'"));
        if (path.decl().type != ColumnType::Bool)
            return QStringLiteral("0");
        return SqlFilter::quoted(path.column()) + (want ? QStringLiteral(" IS 1") : QStringLiteral(" IS 0"));
    }
    case Op::Like:
    case Op::Ilike: {
        const bool folded = node.op == Op::Ilike;
        const QString function = folded ? QStringLiteral("pg_ilike") : QStringLiteral("pg_like");
        const bool indexed = table.prefixSearched.contains(path.canonicalText());
        QString sql;
        const QString prefix = asciiPrefix(node.value);
        // Pattern "Abc%" gives prefix "abc" and upper bound "abd". The range lower(col) >= 'abc'
        // AND lower(col) < 'abd' narrows the rows, and pg_ilike still checks each remaining row
        // exactly.
        if (folded && indexed && !prefix.isEmpty()) {
            // Lets SQLite walk the (owner, lower(value)) index instead of reading every row.
            QString upper = prefix;
            upper[upper.size() - 1] = QChar(upper.back().unicode() + 1);
            const QString expr = SqlFilter::prefixIndexExpression(path);
            sql = QStringLiteral("%1 >= ? AND %1 < ? AND ").arg(expr);
            binds << prefix << upper;
            if (prefixIndexed)
                *prefixIndexed = true;
        }
        // A plain column is passed as itself, so the like function sees its stored text.
        const QString value = path.hasPath() ? valueOf(path, table, binds) : SqlFilter::quoted(path.column());
        binds.append(node.value);
        return QStringLiteral("(%1%2(%3, ?))").arg(sql, function, value);
    }
    case Op::Cs: {
        const QString value = valueOf(path, table, binds);
        // The operand is wrapped in a one-element JSON array, which containsFunction unwraps with
        // array().at(0).
        binds.append(QString::fromUtf8(QJsonDocument(QJsonArray { node.json }).toJson(QJsonDocument::Compact)));
        return QStringLiteral("pg_contains(%1, ?)").arg(value);
    }
    case Op::In: {
        // An empty list matches no row. It still answers NULL for a NULL value, so a NOT around it
        // does not turn true for that row.
        if (node.values.isEmpty())
            return QStringLiteral("(CASE WHEN %1 IS NULL THEN NULL ELSE 0 END)").arg(valueOf(path, table, binds));
        if (!path.hasPath()) {
            QStringList marks;
            const QString column = SqlFilter::quoted(path.column());
            for (const QString& v : node.values) {
                marks.append(QStringLiteral("?"));
                binds.append(operand(path.decl(), v));
            }
            return QStringLiteral("%1 IN (%2)").arg(column, marks.join(QStringLiteral(", ")));
        }
        // A JSON number compares as a number, anything else as text.
        const QString type = typeOf(path, table, binds);
        // The binds follow the order of the CASE text: the type path, the number path, the numeric
        // operands, the text's type and value paths, then every operand as text.
        const QString number = valueOf(path, table, binds);
        QStringList numbers;
        for (const QString& v : node.values) {
            // Only operands that read as numbers join the numeric list. When none does, the
            // numeric branch compares against IN (NULL), which never matches.
            if (ValueCompare::number(v)) {
                numbers.append(QStringLiteral("?"));
                binds.append(filterNumberValue(v));
            }
        }
        const QString text = textOf(path, table, binds);
        QStringList texts;
        for (const QString& v : node.values) {
            texts.append(QStringLiteral("?"));
            binds.append(v);
        }
        return QStringLiteral("(CASE WHEN %1 IN ('integer', 'real') THEN %2 IN (%3) ELSE %4 IN (%5) END)")
            .arg(type, number, numbers.isEmpty() ? QStringLiteral("NULL") : numbers.join(QStringLiteral(", ")), text,
                 texts.join(QStringLiteral(", ")));
    }
    default:
        break;
    }
    const QString op = comparison(node.op);
    // A plain column binds the operand as its declared type reads it, so "5" on an Int column
    // compares as the integer 5.
    if (!path.hasPath()) {
        binds.append(operand(path.decl(), node.value));
        return QStringLiteral("%1 %2 ?").arg(SqlFilter::quoted(path.column()), op);
    }
    // A numeric operand on a JSON path compares numerically when the JSON value is a number, and
    // as text otherwise. For value 9 and "gt 10", the numeric branch gives false, where text would
    // give "9" > "10", true.
    if (ValueCompare::number(node.value)) {
        const QString type = typeOf(path, table, binds);
        const QString number = valueOf(path, table, binds);
        binds.append(filterNumberValue(node.value));
        const QString text = textOf(path, table, binds);
        binds.append(node.value);
        return QStringLiteral("(CASE WHEN %1 IN ('integer', 'real') THEN %2 %3 ? ELSE %4 %3 ? END)")
            .arg(type, number, op, text);
    }
    // An operand that is not a number compares against the value's text form.
    const QString text = textOf(path, table, binds);
    binds.append(node.value);
    return QStringLiteral("%1 %2 ?").arg(text, op);
}

QString argumentText(sqlite3_value* value)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    // sqlite3_value_text is read before sqlite3_value_bytes, so the byte count is that of the
    // UTF-8 form.
    return text ? QString::fromUtf8(text, sqlite3_value_bytes(value)) : QString();
}

void likeFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    // A NULL text or pattern gives NULL, as SQL LIKE does.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // pg_ilike is registered with non-null user data and pg_like with null, so one function serves
    // both.
    const bool folded = sqlite3_user_data(context) != nullptr;
    QString text = argumentText(argv[0]);
    QString pattern = argumentText(argv[1]);
    if (folded) {
        // Both sides are case-folded before matching, so pattern "AB%" matches "abc" under
        // pg_ilike only.
        text = text.toCaseFolded();
        pattern = pattern.toCaseFolded();
    }
    sqlite3_result_int(context, RowFilter::likeMatch(text, pattern) ? 1 : 0);
}

QJsonValue parsedJson(sqlite3_value* value)
{
    // Integers and floats map straight to JSON numbers. Text is parsed as JSON when it holds
    // exactly one value, so a JSON column's object or array comes back structured, and any other
    // text stays a string.
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return static_cast<qint64>(sqlite3_value_int64(value));
    case SQLITE_FLOAT:
        return sqlite3_value_double(value);
    case SQLITE_NULL:
        return QJsonValue::Null;
    default:
        break;
    }
    const QString text = argumentText(value);
    const QJsonDocument doc = QJsonDocument::fromJson(("[" + text + "]").toUtf8());
    if (doc.isArray() && doc.array().size() == 1)
        return doc.array().at(0);
    return text;
}

void containsFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const QJsonValue outer = parsedJson(argv[0]);
    // The second argument is the one-element array that condition builds for cs.
    const QJsonValue inner = QJsonDocument::fromJson(argumentText(argv[1]).toUtf8()).array().at(0);
    sqlite3_result_int(context, RowFilter::contains(outer, inner) ? 1 : 0);
}

} // namespace

QString SqlFilter::quoted(const QString& identifier)
{
    // Embedded double quotes are doubled: a"b becomes "a""b".
    return QLatin1Char('"') + QString(identifier).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString SqlFilter::prefixIndexExpression(const ColumnPath& path)
{
    // This must be the same expression text that the prefix index uses, with the path written
    // literally. Otherwise SQLite cannot match the range in condition to that index.
    if (!path.hasPath())
        return QStringLiteral("lower(%1)").arg(quoted(path.column()));
    return QStringLiteral("lower(json_extract(%1, '%2'))").arg(quoted(path.column()), jsonPath(path.keys()));
}

QString SqlFilter::patternIndexExpression(const ColumnPath& path)
{
    if (!path.hasPath())
        return quoted(path.column());
    return QStringLiteral("json_extract(%1, '%2')").arg(quoted(path.column()), jsonPath(path.keys()));
}

QString SqlFilter::where(const RowFilter& filter, const TableDecl& table, QVariantList& binds, bool* prefixIndexed)
{
    QStringList parts;
    for (const RowFilter::Node& n : filter.nodes())
        parts.append(node(n, table, binds, prefixIndexed));
    // An empty filter yields "1", which matches every row.
    return parts.isEmpty() ? QStringLiteral("1") : parts.join(QStringLiteral(" AND "));
}

QString SqlFilter::node(const RowFilter::Node& n, const TableDecl& table, QVariantList& binds, bool* prefixIndexed)
{
    QString sql;
    if (n.kind == RowFilter::Node::Kind::Condition) {
        sql = condition(n, table, binds, prefixIndexed);
    } else {
        const bool isAnd = n.kind == RowFilter::Node::Kind::And;
        QStringList parts;
        for (const RowFilter::Node& child : n.children)
            parts.append(node(child, table, binds, prefixIndexed));
        // An empty AND is true and an empty OR is false, the identity value of each.
        sql = parts.isEmpty() ? (isAnd ? QStringLiteral("1") : QStringLiteral("0"))
                              : QLatin1Char('(') + parts.join(isAnd ? QStringLiteral(" AND ") : QStringLiteral(" OR "))
                + QLatin1Char(')');
    }
    return n.negate ? QStringLiteral("NOT (%1)").arg(sql) : sql;
}

QString SqlFilter::equality(const QJsonObject& match, const TableDecl& table, QVariantList& binds)
{
    QStringList parts;
    for (auto it = match.begin(); it != match.end(); ++it) {
        const ColumnDecl* column = table.column(it.key());
        if (!column)
            return QStringLiteral("0"); // no row has a column the table lacks
        QVariant value;
        // JSON null binds as an invalid QVariant, which is SQL NULL. The IS comparison then
        // matches a stored NULL, which '=' would not.
        if (!it.value().isNull()) {
            // Text columns take the value's text form. Strings for other types are read as filter
            // text is, and other JSON values go through stored.
            if (column->type == ColumnType::Text)
                value = ColumnPath::asText(it.value()).toString();
            else if (it.value().isString())
                value = operand(*column, it.value().toString());
            else
                value = stored(*column, it.value());
        }
        parts.append(quoted(column->name) + QStringLiteral(" IS ?"));
        binds.append(value);
    }
    return parts.isEmpty() ? QStringLiteral("1") : parts.join(QStringLiteral(" AND "));
}

QString SqlFilter::orderBy(const RowOrder& order, const TableDecl& table, QVariantList& binds)
{
    QStringList terms;
    for (const RowOrder::Term& term : order.terms()) {
        // SQLite puts NULLs first going up and last going down. Saying so changes nothing, nor does any NULLS
        // clause on a key column, which never holds NULL; left out, they let SQLite walk an index in the order
        // asked for, where a clause against its own order makes it sort every row up to the range's end.
        const bool sqliteOrder = term.nullsFirst != term.descending;
        const bool neverNull = !term.path.hasPath() && table.primaryKey.contains(term.path.column());
        QString nulls;
        if (!sqliteOrder && !neverNull)
            nulls = term.nullsFirst ? QStringLiteral(" NULLS FIRST") : QStringLiteral(" NULLS LAST");
        terms.append(QStringLiteral("%1 %2%3").arg(
            valueOf(term.path, table, binds), term.descending ? QStringLiteral("DESC") : QStringLiteral("ASC"), nulls));
    }
    // rowid as the final key makes the order total, so rows with equal keys keep one fixed order
    // between queries.
    terms.append(QStringLiteral("rowid"));
    return terms.join(QStringLiteral(", "));
}

QVariant SqlFilter::stored(const ColumnDecl& column, const QJsonValue& value)
{
    if (value.isNull() || value.isUndefined())
        return QVariant();
    switch (column.type) {
    case ColumnType::Text:
        return ColumnPath::asText(value).toString();
    case ColumnType::Int: {
        // toInteger returns the fallback for a number with a fraction. The minimum serves as that
        // marker, so 3 binds as integer 3 and 3.5 as double 3.5.
        constexpr qint64 kNotInteger = std::numeric_limits<qint64>::min();
        const qint64 i = value.toInteger(kNotInteger);
        if (i != kNotInteger)
            return QVariant::fromValue<qlonglong>(i);
        return value.toDouble();
    }
    case ColumnType::Numeric:
        return value.toDouble();
    case ColumnType::Bool:
        return QVariant::fromValue<qlonglong>(value.toBool() ? 1 : 0);
    case ColumnType::Timestamptz:
        return value.toString();
    case ColumnType::Json: {
        // Serialising inside an array lets scalars serialise too, and the brackets are then
        // stripped: 5 is stored as 5, and the string x as "x" with its quotes.
        const QByteArray text = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(text.mid(1, text.size() - 2));
    }
    }
    return value.toVariant();
}

QJsonValue SqlFilter::json(const ColumnDecl& column, const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return QJsonValue::Null;
    switch (column.type) {
    case ColumnType::Text:
    case ColumnType::Timestamptz:
        return value.toString();
    case ColumnType::Int:
        // A value SQLite returns as an integer comes back as qint64, and anything else comes back
        // as a double.
        if (value.typeId() == QMetaType::LongLong)
            return static_cast<qint64>(value.toLongLong());
        return value.toDouble();
    case ColumnType::Numeric:
        return value.toDouble();
    case ColumnType::Bool:
        return value.toLongLong() != 0;
    case ColumnType::Json: {
        // This mirrors stored by parsing the text inside brackets, so a stored scalar or object
        // comes back as the same JSON value.
        const QJsonDocument doc = QJsonDocument::fromJson("[" + value.toString().toUtf8() + "]");
        return doc.array().at(0);
    }
    }
    return QJsonValue::fromVariant(value);
}

void SqlFilter::registerFunctions(sqlite3* db)
{
    // folded is static, so the user-data pointer stays valid for the connection's whole life; only
    // its non-null address matters.
    static int folded = 1;
    // SQLITE_DETERMINISTIC tells SQLite that equal inputs always give equal results, which lets
    // the planner treat these calls as constant for constant arguments.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(db, "pg_like", 2, flags, nullptr, likeFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "pg_ilike", 2, flags, &folded, likeFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "pg_contains", 2, flags, nullptr, containsFunction, nullptr, nullptr, nullptr);
}

} // namespace localbackend
