/*
 * Builds REST requests for one table through a chainable builder. Each builder call first detaches
 * the shared State, then records columns, filters, ordering, paging, or the write kind and body. A
 * bad name is not thrown; the first one is stored as an error. execute, single and maybeSingle
 * copy the State into an immutable snapshot and hand it to run. run throws invalid_query if an
 * error was stored; otherwise it turns the State into a method, query string, Prefer header and
 * JSON body, sends it, and normalizes the JSON reply into an array of rows. queryString gives the
 * same query text without sending.
 */
#include "backend/http_transport.h"
#include "backend/supabase_client.h"
#include "backend/value_text.h"

#include <QFuture>
#include <QJsonDocument>
#include <QPromise>
#include <QRegularExpression>
#include <QThreadPool>
#include <QUrl>

#include <qcorofuture.h>

#include <memory>

namespace backend {

// Everything a query carries until it is sent; TableQuery copies share one State until one of them
// changes it, see detach.
struct TableQuery::State
{
    // Picks the HTTP method in run: Select is GET, Insert and Upsert are POST, Update is PATCH,
    // Delete is DELETE.
    enum class Kind { Select, Insert, Upsert, Update, Delete };

    SupabaseClient* client = nullptr;
    QString table;
    Kind kind = Kind::Select;
    // Set by select(). On a write it adds select= to the query and asks for return=representation,
    // so the written rows come back; without it a write resolves to an empty array.
    bool selectCalled = false;
    QString columns = QStringLiteral("*");
    // Row or rows for Insert and Upsert, an object for Update; run sends an array as an array and
    // anything else through toObject.
    QJsonValue body;
    // Comma-joined conflict columns, each already checked; sent as on_conflict only for Upsert.
    QString onConflict;
    bool ignoreDuplicates = false;
    QList<QPair<QString, QString>> filters; // column (or "or"), unencoded "op.value"
    QStringList orders;
    // Set by limit and range; single and maybeSingle can override the limit for a select without
    // changing this field.
    std::optional<int> limit;
    std::optional<int> offset;
    // 0 unless timeout was called; passed to the request as it is.
    int timeoutMs = 0;
    bool decodeOffThread = false;
    QString error; // the first refused input; the request is never sent then
};

namespace {

using State = TableQuery::State;

// Names reach the URL as they are, so only plain identifiers and JSON paths over them pass.
const QRegularExpression& columnPattern()
{
    // Example: name, data->address and data->a->>b pass; a space, quote, dot or comma fails.
    static const QRegularExpression re(QStringLiteral(R"(^[A-Za-z0-9_]+(->>?[A-Za-z0-9_]+)*$)"));
    return re;
}

// One select item: an optional alias ending in a colon, then * or a column with an optional JSON
// path, then an optional ::cast. Example: total:amount::text passes, count(*) fails.
const QRegularExpression& selectItemPattern()
{
    static const QRegularExpression re(
        QStringLiteral(R"(^([A-Za-z0-9_]+:)?(\*|[A-Za-z0-9_]+(->>?[A-Za-z0-9_]+)*)(::[A-Za-z0-9_]+)?$)"));
    return re;
}

// Used for table names and conflict columns: letters, digits and underscore only, no JSON path.
const QRegularExpression& identifierPattern()
{
    static const QRegularExpression re(QStringLiteral(R"(^[A-Za-z0-9_]+$)"));
    return re;
}

// The operator word written before the dot in a filter value, e.g. Gte gives the gte in gte.5.
QString opName(FilterOp op)
{
    switch (op) {
    case FilterOp::Eq:
        return QStringLiteral("eq");
    case FilterOp::Neq:
        return QStringLiteral("neq");
    case FilterOp::Gt:
        return QStringLiteral("gt");
    case FilterOp::Gte:
        return QStringLiteral("gte");
    case FilterOp::Lt:
        return QStringLiteral("lt");
    case FilterOp::Lte:
        return QStringLiteral("lte");
    case FilterOp::Like:
        return QStringLiteral("like");
    case FilterOp::ILike:
        return QStringLiteral("ilike");
    case FilterOp::In:
        return QStringLiteral("in");
    case FilterOp::Is:
        return QStringLiteral("is");
    }
    // Reached only for a value outside the listed enumerators, and gives an empty operator.
    return {};
}

// Inside in.(...) and or=(...) these characters would be read as syntax, so such a value travels
// double-quoted with its quotes and backslashes escaped.
QString listItem(const QString& s)
{
    // Example: a,b is sent as "a,b" with the quotes, while abc stays bare; an empty value also
    // stays bare.
    static const QRegularExpression special(QStringLiteral(R"([,.():"\\\s])"));
    if (s.isEmpty() || !special.match(s).hasMatch())
        return s;
    QString escaped = s;
    // Backslashes are doubled first, so the backslashes added before quotes are not doubled again.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// Each value goes through ValueText::of, with JSON null written as null, and then through
// listItem. Example: [1, "a b", null] gives (1,"a b",null); an empty array gives ().
QString inList(const QJsonArray& values)
{
    QStringList items;
    for (const auto& v : values)
        items << listItem(ValueText::of(v, QStringLiteral("null")));
    return QLatin1Char('(') + items.join(QLatin1Char(',')) + QLatin1Char(')');
}

// Percent-encodes everything except letters, digits and - . _ ~, so =, &, commas and parentheses
// inside a value cannot split or end its parameter. The output is ASCII, so fromLatin1 loses
// nothing.
QString enc(const QString& s)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(s));
}

// Parameter order is select, filters in the order added, order, limit, offset, on_conflict, joined
// by &. Example: select("id").eq("a", 5).limit(10) gives select=id&a=eq.5&limit=10.
QString buildQuery(const State& s, std::optional<int> limitOverride)
{
    QStringList parts;
    // A write carries select= only after select() was called, matching the return=representation
    // preference set in run.
    if (s.kind == State::Kind::Select || s.selectCalled)
        parts << QStringLiteral("select=") + enc(s.columns);
    for (const auto& [key, value] : s.filters)
        parts << enc(key) + QLatin1Char('=') + enc(value);
    if (!s.orders.isEmpty())
        parts << QStringLiteral("order=") + enc(s.orders.join(QLatin1Char(',')));
    // single and maybeSingle pass 2 here for a select; every other caller uses the stored limit,
    // which may be absent.
    const std::optional<int> limit = limitOverride ? limitOverride : s.limit;
    if (limit)
        parts << QStringLiteral("limit=") + QString::number(*limit);
    // An offset of 0 is left out, so range(0, 9) yields only limit=10.
    if (s.offset && *s.offset > 0)
        parts << QStringLiteral("offset=") + QString::number(*s.offset);
    if (s.kind == State::Kind::Upsert && !s.onConflict.isEmpty())
        parts << QStringLiteral("on_conflict=") + enc(s.onConflict);
    return parts.join(QLatin1Char('&'));
}

// Takes a shared pointer to a const copy, so the coroutine keeps the State alive across the await
// and later builder calls on the TableQuery cannot change a request in flight.
QCoro::Task<QJsonArray> run(std::shared_ptr<const State> s, std::optional<int> limitOverride)
{
    // A refused input stops here before any request is built; the error carries status 0 and the
    // code invalid_query.
    if (!s->error.isEmpty())
        throw BackendError(s->error, 0, QStringLiteral("invalid_query"));

    http::Request req;
    // The table name goes in unencoded. The constructor matched it against identifierPattern, and
    // a failed match became the error thrown above.
    req.path = QStringLiteral("/rest/v1/") + s->table;
    req.encodedQuery = buildQuery(*s, limitOverride);
    req.timeoutMs = s->timeoutMs;
    req.addHeader("Accept", "application/json");
    QStringList prefer;
    switch (s->kind) {
    case State::Kind::Select:
        req.method = "GET";
        break;
    case State::Kind::Insert:
        req.method = "POST";
        break;
    case State::Kind::Upsert:
        req.method = "POST";
        prefer << (s->ignoreDuplicates ? QStringLiteral("resolution=ignore-duplicates")
                                       : QStringLiteral("resolution=merge-duplicates"));
        break;
    case State::Kind::Update:
        req.method = "PATCH";
        break;
    case State::Kind::Delete:
        req.method = "DELETE";
        break;
    }
    const bool isWrite = s->kind != State::Kind::Select;
    // The return= entry goes first. Example: an upsert after select() sends Prefer:
    // return=representation,resolution=merge-duplicates.
    if (isWrite)
        prefer.prepend(s->selectCalled ? QStringLiteral("return=representation") : QStringLiteral("return=minimal"));
    if (!prefer.isEmpty())
        req.addHeader("Prefer", prefer.join(QLatin1Char(',')).toUtf8());
    // Select and Delete send no body.
    if (s->kind == State::Kind::Insert || s->kind == State::Kind::Upsert || s->kind == State::Kind::Update) {
        req.hasBody = true;
        // Anything other than an array goes through toObject, so a value that is not an object is
        // sent as {}.
        req.body = s->body.isArray() ? QJsonDocument(s->body.toArray()).toJson(QJsonDocument::Compact)
                                     : QJsonDocument(s->body.toObject()).toJson(QJsonDocument::Compact);
    }

    const http::Response resp = co_await http::send(s->client, req);
    // A write without select() asked for return=minimal, so the reply body is not read and the
    // result is an empty array.
    if (isWrite && !s->selectCalled)
        co_return QJsonArray {};
    std::optional<QJsonValue> value;
    // Parses the body on a global thread pool worker and awaits the QFuture, so a large reply does
    // not block the calling thread. The promise is held by shared_ptr so it outlives this frame if
    // the worker runs later, and the body is captured by value.
    if (s->decodeOffThread) {
        auto promise = std::make_shared<QPromise<std::optional<QJsonValue>>>();
        QFuture<std::optional<QJsonValue>> decoded = promise->future();
        promise->start();
        QThreadPool::globalInstance()->start([promise, body = resp.body] {
            promise->addResult(http::parseJsonValue(body));
            promise->finish();
        });
        value = co_await decoded;
    } else {
        value = http::parseJsonValue(resp.body);
    }
    // When parseJsonValue gives no value, the result is no rows rather than an error.
    if (!value)
        co_return QJsonArray {};
    if (value->isArray())
        co_return value->toArray();
    // A single-object reply is wrapped as a one-row array.
    if (value->isObject())
        co_return QJsonArray { value->toObject() };
    // A scalar reply (string, number, bool or null) is an error carrying the HTTP status.
    throw BackendError(QStringLiteral("Unexpected answer from the server"), resp.status);
}

// Used by single and maybeSingle, with status 406. The detail reads 0 rows for an empty result and
// more than 1 for any count above one; with a select limited to 2, those are the only counts it
// can report.
BackendError notOneRow(qsizetype count)
{
    return BackendError(QStringLiteral("JSON object requested, multiple (or no) rows returned"), 406,
                        QStringLiteral("PGRST116"),
                        QStringLiteral("The result contains %1 rows")
                            .arg(count > 1 ? QStringLiteral("more than 1") : QString::number(count)));
}

} // namespace

// A bad table name is recorded instead of thrown, so the chain still builds and the error surfaces
// when the query runs.
TableQuery::TableQuery(SupabaseClient* client, const QString& table)
    : d(std::make_shared<State>())
{
    d->client = client;
    d->table = table;
    if (!identifierPattern().match(table).hasMatch())
        d->error = QStringLiteral("Invalid table name");
}

// Copy-on-write: a State shared with another TableQuery is cloned before it changes. Example:
// after q2 = q1, q2.eq(...) leaves q1 without the filter.
void TableQuery::detach()
{
    if (d.use_count() > 1)
        d = std::make_shared<State>(*d);
}

// Keeps only the first message; later refusals do not overwrite it.
static void refuse(TableQuery::State& s, const QString& message)
{
    if (s.error.isEmpty())
        s.error = message;
}

// The message shows at most 64 characters of the rejected column.
static bool checkColumn(TableQuery::State& s, const QString& column)
{
    if (columnPattern().match(column).hasMatch())
        return true;
    refuse(s, QStringLiteral("Invalid column name: %1").arg(column.left(64)));
    return false;
}

// Items are trimmed and rejoined without spaces, so " id , name " becomes id,name. One bad item
// refuses the whole list and keeps the earlier columns. An empty string splits into one empty
// item, which fails the pattern.
TableQuery& TableQuery::select(const QString& columns)
{
    detach();
    QStringList items;
    for (const QString& raw : columns.split(QLatin1Char(','))) {
        const QString item = raw.trimmed();
        if (!selectItemPattern().match(item).hasMatch()) {
            refuse(*d, QStringLiteral("Invalid column list: %1").arg(columns.left(64)));
            return *this;
        }
        items << item;
    }
    d->columns = items.join(QLatin1Char(','));
    d->selectCalled = true;
    return *this;
}

// Sets the kind and body; a later insert, upsert, update or remove replaces both.
TableQuery& TableQuery::insert(const QJsonValue& rowOrRows)
{
    detach();
    d->kind = State::Kind::Insert;
    d->body = rowOrRows;
    return *this;
}

// Empty parts of onConflict are skipped: "id,,code" becomes id,code, and an empty string sends no
// on_conflict. The kind, body and ignoreDuplicates are set before the check, so a refused column
// still leaves an upsert with the error recorded.
TableQuery& TableQuery::upsert(const QJsonValue& rowOrRows, const QString& onConflict, bool ignoreDuplicates)
{
    detach();
    d->kind = State::Kind::Upsert;
    d->body = rowOrRows;
    d->ignoreDuplicates = ignoreDuplicates;
    QStringList cols;
    for (const QString& raw : onConflict.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString c = raw.trimmed();
        if (!identifierPattern().match(c).hasMatch()) {
            refuse(*d, QStringLiteral("Invalid conflict column: %1").arg(c.left(64)));
            return *this;
        }
        cols << c;
    }
    d->onConflict = cols.join(QLatin1Char(','));
    return *this;
}

TableQuery& TableQuery::update(const QJsonObject& values)
{
    detach();
    d->kind = State::Kind::Update;
    d->body = values;
    return *this;
}

// Sends DELETE with the filters added so far and no body.
TableQuery& TableQuery::remove()
{
    detach();
    d->kind = State::Kind::Delete;
    return *this;
}

// Stores the column and the op.value text unencoded; buildQuery encodes both. Example: gt("age",
// 18) stores age and gt.18. A refused column adds nothing and records the error.
static TableQuery& addFilter(TableQuery& q, TableQuery::State& s, const QString& column, FilterOp op,
                             const QString& value)
{
    if (checkColumn(s, column))
        s.filters.append({ column, opName(op) + QLatin1Char('.') + value });
    return q;
}

TableQuery& TableQuery::eq(const QString& column, const QJsonValue& value)
{
    detach();
    // A JSON null value becomes eq.null.
    return addFilter(*this, *d, column, FilterOp::Eq, ValueText::of(value, QStringLiteral("null")));
}

TableQuery& TableQuery::neq(const QString& column, const QJsonValue& value)
{
    detach();
    return addFilter(*this, *d, column, FilterOp::Neq, ValueText::of(value, QStringLiteral("null")));
}

TableQuery& TableQuery::gt(const QString& column, const QJsonValue& value)
{
    detach();
    return addFilter(*this, *d, column, FilterOp::Gt, ValueText::of(value, QStringLiteral("null")));
}

TableQuery& TableQuery::gte(const QString& column, const QJsonValue& value)
{
    detach();
    return addFilter(*this, *d, column, FilterOp::Gte, ValueText::of(value, QStringLiteral("null")));
}

TableQuery& TableQuery::lt(const QString& column, const QJsonValue& value)
{
    detach();
    return addFilter(*this, *d, column, FilterOp::Lt, ValueText::of(value, QStringLiteral("null")));
}

TableQuery& TableQuery::lte(const QString& column, const QJsonValue& value)
{
    detach();
    return addFilter(*this, *d, column, FilterOp::Lte, ValueText::of(value, QStringLiteral("null")));
}

// The pattern is stored as given, without going through ValueText.
TableQuery& TableQuery::like(const QString& column, const QString& pattern)
{
    detach();
    return addFilter(*this, *d, column, FilterOp::Like, pattern);
}

TableQuery& TableQuery::ilike(const QString& column, const QString& pattern)
{
    detach();
    return addFilter(*this, *d, column, FilterOp::ILike, pattern);
}

// Example: in("id", [1, 2]) stores in.(1,2).
TableQuery& TableQuery::in(const QString& column, const QJsonArray& values)
{
    detach();
    return addFilter(*this, *d, column, FilterOp::In, inList(values));
}

// Stores is.null for the column.
TableQuery& TableQuery::isNull(const QString& column)
{
    detach();
    return addFilter(*this, *d, column, FilterOp::Is, QStringLiteral("null"));
}

// Builds one or=(...) parameter whose terms are column.op.value. Example: a Eq 1 and b Is null
// give or=(a.eq.1,b.is.null) before encoding. A refused column drops the whole group, and an empty
// list adds nothing.
TableQuery& TableQuery::orFilter(const QList<Condition>& conditions)
{
    detach();
    QStringList parts;
    for (const Condition& c : conditions) {
        if (!checkColumn(*d, c.column))
            return *this;
        QString value;
        if (c.op == FilterOp::In)
            value = inList(c.value.toArray());
        else if (c.op == FilterOp::Is)
            value = c.value.isNull() || c.value.isUndefined() ? QStringLiteral("null")
                                                              : ValueText::of(c.value, QStringLiteral("null"));
        else
            value = listItem(ValueText::of(c.value, QStringLiteral("null")));
        parts << c.column + QLatin1Char('.') + opName(c.op) + QLatin1Char('.') + value;
    }
    if (!parts.isEmpty())
        d->filters.append({ QStringLiteral("or"), QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')') });
    return *this;
}

// Terms keep call order, so the first call is the primary sort. Example: order("name", false,
// true) adds name.desc.nullsfirst; with nullsFirst unset, no nulls part is sent.
TableQuery& TableQuery::order(const QString& column, bool ascending, std::optional<bool> nullsFirst)
{
    detach();
    if (!checkColumn(*d, column))
        return *this;
    QString term = column + (ascending ? QStringLiteral(".asc") : QStringLiteral(".desc"));
    if (nullsFirst)
        term += *nullsFirst ? QStringLiteral(".nullsfirst") : QStringLiteral(".nullslast");
    d->orders << term;
    return *this;
}

TableQuery& TableQuery::limit(int count)
{
    detach();
    // A negative count becomes 0.
    d->limit = qMax(0, count);
    return *this;
}

// Both ends are inclusive, and from is clamped before the limit is worked out. Example: range(10,
// 19) gives offset 10 and limit 10; range(-5, 4) gives offset 0 and limit 5; a to below from gives
// limit 0.
TableQuery& TableQuery::range(int from, int to)
{
    detach();
    from = qMax(0, from);
    d->offset = from;
    d->limit = qMax(0, to - from + 1);
    return *this;
}

TableQuery& TableQuery::timeout(int ms)
{
    detach();
    // A negative value becomes 0.
    d->timeoutMs = qMax(0, ms);
    return *this;
}

TableQuery& TableQuery::decodeOffThread()
{
    detach();
    // Only changes where run parses the reply; the request itself is the same.
    d->decodeOffThread = true;
    return *this;
}

QCoro::Task<QJsonArray> TableQuery::execute() const
{
    // Copies the State, so the returned task does not see later changes to this builder.
    return run(std::make_shared<const State>(*d), std::nullopt);
}

// For a select, the server is asked for at most 2 rows, which is enough to tell one row from many;
// writes run without that limit. A write without select() returns no rows, so single then throws.
// The lambda takes its arguments by value, so the coroutine frame owns them rather than referring
// to this TableQuery.
QCoro::Task<QJsonObject> TableQuery::single() const
{
    auto snapshot = std::make_shared<const State>(*d);
    const bool isSelect = snapshot->kind == State::Kind::Select;
    return [](std::shared_ptr<const State> s, bool limitTwo) -> QCoro::Task<QJsonObject> {
        // The limit is worked out before the await: g++ 12 mishandles a conditional inside a co_await expression.
        const std::optional<int> limit = limitTwo ? std::optional<int>(2) : std::nullopt;
        const QJsonArray rows = co_await run(s, limit);
        // Zero rows and two rows both throw notOneRow.
        if (rows.size() != 1)
            throw notOneRow(rows.size());
        co_return rows.first().toObject();
    }(snapshot, isSelect);
}

// No row gives an empty optional instead of an error; two or more rows still throw.
QCoro::Task<std::optional<QJsonObject>> TableQuery::maybeSingle() const
{
    auto snapshot = std::make_shared<const State>(*d);
    const bool isSelect = snapshot->kind == State::Kind::Select;
    // Two rows are enough to tell "more than one" without reading the whole match.
    return [](std::shared_ptr<const State> s, bool limitTwo) -> QCoro::Task<std::optional<QJsonObject>> {
        // The limit is worked out before the await: g++ 12 mishandles a conditional inside a co_await expression.
        const std::optional<int> limit = limitTwo ? std::optional<int>(2) : std::nullopt;
        const QJsonArray rows = co_await run(s, limit);
        if (rows.isEmpty())
            co_return std::nullopt;
        if (rows.size() > 1)
            throw notOneRow(rows.size());
        co_return rows.first().toObject();
    }(snapshot, isSelect);
}

QString TableQuery::queryString() const
{
    // The query as execute would send it: no single or maybeSingle limit, and no check of a
    // recorded error.
    return buildQuery(*d, std::nullopt);
}

} // namespace backend
