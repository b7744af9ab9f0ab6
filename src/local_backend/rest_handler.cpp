/*
 * Answers PostgREST-style table requests: handle sends GET and HEAD to read and POST, PATCH and
 * DELETE to write, and refuses any other method with 405. A read parses the query into a
 * RowFilter, SelectList and RowOrder, takes offset and limit from the Range header and the offset
 * and limit parameters, asks the store for one page and reports it in Content-Range. A write
 * parses the JSON body, checks it with ClientWriteRules, then inserts, updates or removes through
 * the store. Both paths throw Fault for a refused request, and faultResponse turns it into a JSON
 * error body.
 */
#include "local_backend/rest_handler.h"

#include "local_backend/client_write_rules.h"
#include "local_backend/json_text.h"
#include "local_backend/local_backend.h"
#include "local_backend/local_store.h"
#include "local_backend/row_filter.h"
#include "local_backend/row_order.h"
#include "local_backend/select_list.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <limits>

namespace localbackend {

namespace {

// The Accept media type with which a client asks for one object instead of an array.
const QByteArray kObjectType = "application/vnd.pgrst.object+json";

// Splits the Prefer header on commas and trims each token, so "return=representation, count=exact"
// yields two tokens; empty pieces are dropped.
QStringList preferTokens(const HttpRequest& request)
{
    QStringList tokens;
    for (const QString& part : QString::fromUtf8(request.header("prefer")).split(QLatin1Char(','), Qt::SkipEmptyParts))
        tokens.append(part.trimmed());
    return tokens;
}

bool wantsObject(const HttpRequest& request)
{
    return request.header("accept").contains(kObjectType);
}

// The 406 answer when one object was asked for but the result holds zero or several rows; the row
// count goes into details.
Fault singleObjectFault(qsizetype count)
{
    return Fault(406, QStringLiteral("Cannot coerce the result to a single JSON object"), QStringLiteral("PGRST116"),
                 QStringLiteral("The result contains %1 rows").arg(count));
}

// Reads an offset or limit query parameter; text that is not a whole number, or is negative, is a
// 400 that names the parameter and quotes its text.
qint64 nonNegative(const QString& text, const QString& what)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok || v < 0) {
        throw Fault(400, QStringLiteral("\"failed to parse %1 parameter (%2)\" (line 1, column 1)").arg(what, text),
                    QStringLiteral("PGRST100"));
    }
    return v;
}

// With asObject the result must be exactly one row, sent under the object media type; otherwise
// the rows become a JSON array.
HttpResponse rowsResponse(int status, const QList<QJsonObject>& rows, bool asObject)
{
    if (asObject) {
        if (rows.size() != 1)
            throw singleObjectFault(rows.size());
        HttpResponse r = HttpResponse::json(status, rows.first());
        r.setHeader("Content-Type", kObjectType + "; charset=utf-8");
        return r;
    }
    // A read answers up to the row cap of rows: written straight to text, without first building the whole
    // answer as one JSON document, it costs a fraction of the time.
    HttpResponse r = HttpResponse::json(status, QJsonArray());
    // The empty array above only sets the status and JSON headers; the body is then replaced by
    // text appended object by object through JsonText, and the reservation only presizes the
    // buffer.
    QByteArray& out = r.body;
    out.clear();
    out.reserve(rows.size() * 160 + 2);
    out += '[';
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0)
            out += ',';
        JsonText::appendObject(out, rows.at(i));
    }
    out += ']';
    return r;
}

} // namespace

// A negative maxRows is taken as 0, which means no cap.
RestHandler::RestHandler(LocalStore& store, qint64 maxRows)
    : m_store(store)
    , m_maxRows(qMax<qint64>(0, maxRows))
{
}

HttpResponse RestHandler::faultResponse(const Fault& fault)
{
    // Empty details or hint become JSON null rather than empty strings.
    const auto orNull = [](const QString& s) { return s.isEmpty() ? QJsonValue() : QJsonValue(s); };
    return HttpResponse::json(fault.status,
                              QJsonObject { { QStringLiteral("code"), fault.code },
                                            { QStringLiteral("message"), fault.message },
                                            { QStringLiteral("details"), orNull(fault.details) },
                                            { QStringLiteral("hint"), orNull(fault.hint) } });
}

HttpResponse RestHandler::handle(const HttpRequest& request, const QString& table, const QueryString& query,
                                 const Caller& caller)
{
    if (isRead(request))
        return read(request, table, query, caller, m_store);
    if (request.method == "POST" || request.method == "PATCH" || request.method == "DELETE")
        return write(request, table, query, caller);
    throw Fault(405, QStringLiteral("Unsupported HTTP method: %1").arg(QString::fromLatin1(request.method)),
                QStringLiteral("PGRST117"));
}

bool RestHandler::isRead(const HttpRequest& request)
{
    return request.method == "GET" || request.method == "HEAD";
}

HttpResponse RestHandler::read(const HttpRequest& request, const QString& tableName, const QueryString& query,
                               const Caller& caller, LocalStore& from) const
{
    // Every clause is parsed, and may throw, before the store is asked for any rows.
    const TableDecl& table = from.table(tableName);
    const RowFilter filter = RowFilter::fromQuery(query.items(), table);
    const SelectList select = SelectList::parse(query.value(QStringLiteral("select")), table);
    const RowOrder order = RowOrder::parse(query.value(QStringLiteral("order")), table);

    // Offset 0 with limit -1 means from the first row with no end.
    qint64 offset = 0;
    qint64 limit = -1;
    const QByteArray range = request.header("range");
    if (!range.isEmpty()) {
        // Accepts "items=0-9" or "0-9" and an open end such as "5-"; any other shape is a 416.
        static const QRegularExpression shape(QStringLiteral("^(?:items=)?\\s*(\\d+)-(\\d*)\\s*$"));
        const auto m = shape.match(QString::fromLatin1(range));
        if (!m.hasMatch())
            throw Fault(416, QStringLiteral("Requested range not satisfiable"), QStringLiteral("PGRST103"));
        // A first row beyond any count cannot be satisfied; a last row beyond it leaves the range open.
        bool firstOk = false;
        offset = m.captured(1).toLongLong(&firstOk);
        if (!firstOk)
            throw Fault(416, QStringLiteral("Requested range not satisfiable"), QStringLiteral("PGRST103"));
        // For example "0-9" gives offset 0 and limit 10, "5-3" is refused, and a last row that
        // does not parse or equals the qint64 maximum leaves the limit open.
        if (!m.captured(2).isEmpty()) {
            bool lastOk = false;
            const qint64 last = m.captured(2).toLongLong(&lastOk);
            if (lastOk && last < offset)
                throw Fault(416, QStringLiteral("Requested range not satisfiable"), QStringLiteral("PGRST103"));
            if (lastOk && last < std::numeric_limits<qint64>::max())
                limit = last - offset + 1;
        }
    }
    // The offset and limit query parameters override what Range gave, each on its own.
    if (query.contains(QStringLiteral("offset")))
        offset = nonNegative(query.value(QStringLiteral("offset")), QStringLiteral("offset"));
    if (query.contains(QStringLiteral("limit")))
        limit = nonNegative(query.value(QStringLiteral("limit")), QStringLiteral("limit"));
    // The server's row cap holds whatever the caller asks; Content-Range then tells which rows came.
    if (m_maxRows > 0 && (limit < 0 || limit > m_maxRows))
        limit = m_maxRows;

    // Any count= token asks the store for an exact total.
    bool exact = false;
    for (const QString& token : preferTokens(request))
        exact = exact || token.startsWith(QLatin1String("count=")); // exact, planned or estimated: all exact here
    // A list of plain columns is written as text straight from the database; anything else is projected row by row.
    const bool asObject = wantsObject(request);
    // When one object is asked for, plain columns are not used, because the single-row check in
    // rowsResponse needs the parsed rows.
    const std::optional<QList<QPair<QString, int>>> plain = asObject ? std::nullopt : select.plainColumns();
    const LocalStore::Page found
        = from.read(table, caller, filter, order, offset, limit, exact, plain ? &*plain : nullptr);
    QList<QJsonObject> page;
    for (const QJsonObject& row : found.rows)
        page.append(select.project(row));
    // With plain columns the rows arrive as ready JSON text in found.json, so their count comes
    // from jsonRows.
    const qsizetype count = plain ? found.jsonRows : page.size();
    // Without an exact count the total is only offset plus the rows returned, and it is shown as
    // "*".
    const qint64 total = exact ? found.total : offset + count;

    const QString totalText = exact ? QString::number(total) : QStringLiteral("*");
    const QString rangeText
        = count == 0 ? QStringLiteral("*") : QStringLiteral("%1-%2").arg(offset).arg(offset + count - 1);
    const bool partial = exact && (offset > 0 || offset + count < total) && count > 0;
    HttpResponse r;
    if (plain) {
        r = HttpResponse::json(partial ? 206 : 200, QJsonArray());
        r.body = found.json;
    } else {
        r = rowsResponse(partial ? 206 : 200, page, asObject);
    }
    r.setHeader("Content-Range", (rangeText + QLatin1Char('/') + totalText).toLatin1());
    // HEAD keeps the status and Content-Range but sends no body.
    if (request.method == "HEAD")
        r.body.clear();
    return r;
}

HttpResponse RestHandler::write(const HttpRequest& request, const QString& tableName, const QueryString& query,
                                const Caller& caller)
{
    const TableDecl& table = m_store.table(tableName);
    const QStringList prefer = preferTokens(request);
    // Without return=representation a write answers no rows: 201 for an insert, 204 otherwise.
    const bool representation = prefer.contains(QStringLiteral("return=representation"));
    const SelectList select = SelectList::parse(query.value(QStringLiteral("select")), table);

    QJsonDocument body;
    // DELETE ignores any body; other writes need a JSON object or array, and an empty or
    // unparsable body is a 400.
    if (request.method != "DELETE") {
        QJsonParseError error;
        body = QJsonDocument::fromJson(request.body, &error);
        if (error.error != QJsonParseError::NoError || body.isNull())
            throw Fault(400, QStringLiteral("Empty or invalid json"), QStringLiteral("PGRST102"));
    }

    QList<QJsonObject> changed;
    int status = 200;
    if (request.method == "POST") {
        QList<QJsonObject> input;
        // POST takes one object or an array of objects; any array element that is not an object
        // refuses the whole request, and an empty array passes on with no rows.
        if (body.isObject()) {
            input.append(body.object());
        } else {
            for (const QJsonValue& v : body.array()) {
                if (!v.isObject())
                    throw Fault(400, QStringLiteral("All object keys must match"), QStringLiteral("PGRST102"));
                input.append(v.toObject());
            }
        }
        // The row limit is checked before any column pruning or rule check.
        if (input.size() > LocalStore::kMaxRowsPerWrite) {
            throw Fault(413, QStringLiteral("a request may write at most %1 rows").arg(LocalStore::kMaxRowsPerWrite),
                        QStringLiteral("54000"), QStringLiteral("The request holds %1 rows.").arg(input.size()),
                        QStringLiteral("Send the rows in several requests."));
        }
        if (query.contains(QStringLiteral("columns"))) {
            // columns="a","b" or columns=a,b: the names are the table's, quoted or not.
            QStringList keep;
            for (const QString& name : RowFilter::splitTopLevel(query.value(QStringLiteral("columns")))) {
                const QString column = RowFilter::unquote(name.trimmed());
                if (!table.column(column)) {
                    throw Fault(400,
                                QStringLiteral("Could not find the '%1' column of '%2' in the schema cache")
                                    .arg(column, table.name),
                                QStringLiteral("PGRST204"));
                }
                keep.append(column);
            }
            // Keys not named in columns are dropped from every row before the rules and the insert
            // see it; a named column absent from a row stays absent.
            for (QJsonObject& row : input) {
                for (const QString& key : row.keys()) {
                    if (!keep.contains(key))
                        row.remove(key);
                }
            }
        }
        // merge-duplicates wins when both resolution tokens are present; with neither, a
        // conflicting row is an error.
        LocalStore::OnConflict mode = LocalStore::OnConflict::Error;
        if (prefer.contains(QStringLiteral("resolution=merge-duplicates")))
            mode = LocalStore::OnConflict::Merge;
        else if (prefer.contains(QStringLiteral("resolution=ignore-duplicates")))
            mode = LocalStore::OnConflict::Ignore;
        QStringList conflict;
        for (const QString& c : query.value(QStringLiteral("on_conflict")).split(QLatin1Char(','), Qt::SkipEmptyParts))
            conflict.append(c.trimmed());
        // The rules get the on_conflict columns or, when none are named, the primary key, while
        // the store receives the list as given, possibly empty.
        ClientWriteRules::checkInsert(table, input, caller, mode == LocalStore::OnConflict::Merge,
                                      conflict.isEmpty() ? table.primaryKey : conflict);
        changed = m_store.insert(tableName, input, caller, mode, conflict);
        status = 201;
    } else {
        // PATCH and DELETE act on the rows that the query's filters select.
        const RowFilter filter = RowFilter::fromQuery(query.items(), table);
        if (request.method == "PATCH") {
            // An update needs one object of new values; an array body that parsed fine is still
            // refused here.
            if (!body.isObject())
                throw Fault(400, QStringLiteral("Empty or invalid json"), QStringLiteral("PGRST102"));
            ClientWriteRules::checkUpdate(table, body.object(), caller);
            changed = m_store.update(tableName, filter, body.object(), caller);
        } else {
            ClientWriteRules::checkDelete(table, caller);
            changed = m_store.remove(tableName, filter, caller);
        }
    }
    if (!representation)
        return HttpResponse::empty(status == 201 ? 201 : 204);
    // The changed rows are projected through select; asking for one object makes any count but one
    // a 406, and that check comes after the store has applied the write.
    QList<QJsonObject> projected;
    for (const QJsonObject& row : changed)
        projected.append(select.project(row));
    return rowsResponse(status, projected, wantsObject(request));
}

} // namespace localbackend
