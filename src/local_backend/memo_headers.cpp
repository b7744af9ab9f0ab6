/*
 * Answers the memo archive's header list as JSON text written row by row from one database
 * statement, and turns a sale's written moment into ISO-8601. The registered reader checks the
 * caller, selects the first row of each of the owner's memos (newest first) and writes one object
 * per memo. isoMoment tries the cheap fixed-shape parse, then Qt's format parse, then an ISO
 * check, and last falls back to the row's insert time.
 */
#include "local_backend/memo_headers.h"

#include "local_backend/json_text.h"
#include "local_backend/local_backend.h"
#include "local_backend/local_store.h"
#include "local_backend/procedure_args.h"
#include "local_backend/sql_filter.h"

#include <QDate>
#include <QDateTime>

namespace localbackend::MemoHeaders {

namespace {

/// The counter's "dd-MM-yyyy hh:mm AP" as ISO-8601 without going through QDateTime's format parser, which costs
/// more than the rest of a header; null for any other shape, which the general parse then reads.
QString counterMoment(QStringView t)
{
    // Each separator is checked at its fixed place in the 19-character shape, so only the digit
    // runs and the AM/PM mark are left to read.
    if (t.size() != 19 || t[2] != u'-' || t[5] != u'-' || t[10] != u' ' || t[13] != u':' || t[16] != u' ')
        return {};
    // Reads a fixed run of ASCII digits as a number, or -1 when any character is not a digit; that
    // -1 then fails the range or date checks below.
    const auto number = [t](qsizetype from, qsizetype count) {
        int n = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            if (t[i] < u'0' || t[i] > u'9')
                return -1;
            n = n * 10 + (t[i].unicode() - u'0');
        }
        return n;
    };
    const int day = number(0, 2);
    const int month = number(3, 2);
    const int year = number(6, 4);
    const int hour = number(11, 2);
    const int minute = number(14, 2);
    const QStringView half = t.mid(17, 2);
    const bool pm = half == u"PM";
    if ((!pm && half != u"AM") || hour < 1 || hour > 12 || minute < 0 || minute > 59 || year < 1000
        || !QDate::isValid(year, month, day))
        return {};
    // Maps the 12-hour clock to 24 hours: 12 AM gives hour 00, 12 PM gives 12 and 1 PM gives 13 (1
    // % 12 + 12). The seconds are always written as 00.
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:00", year, month, day, hour % 12 + (pm ? 12 : 0), minute);
}

// Refuses a caller with no account (401). An empty or absent p_uid means the caller's own account.
QByteArray headers(const CallContext& ctx, const QJsonObject& args, LocalStore& from)
{
    if (ctx.uid.isEmpty())
        throw Fault(401, QStringLiteral("permission denied for function"), QStringLiteral("42501"));
    const QString uid = argText(args, "p_uid").trimmed();
    if (!uid.isEmpty() && uid != ctx.uid)
        throw Fault(403, QStringLiteral("Not allowed for another account"), QStringLiteral("42501"));

    // The column declarations let SqlFilter::json give mobile, customer name and payable their
    // declared JSON form rather than raw SQLite values.
    const TableDecl& table = from.table(QStringLiteral("sell_history"));
    const ColumnDecl* mobile = table.column(QStringLiteral("mobile"));
    const ColumnDecl* customer = table.column(QStringLiteral("customer_name"));
    const ColumnDecl* payable = table.column(QStringLiteral("payable"));
    // A memo's header is its first line; the owner's unique index on (memo, line) finds each memo's first row
    // without reading the lines.
    SqliteStatement st = from.db().prepare(QStringLiteral(
        "SELECT s.memo_id, s.date_time, s.created_at, s.mobile, s.customer_name, s.payable FROM sell_history AS s "
        "JOIN (SELECT min(id) AS first FROM sell_history WHERE woner_uid = ? GROUP BY memo_id) AS f "
        "ON s.id = f.first ORDER BY s.id DESC"));
    // The owner filter sits inside the grouping, so min(id) is each memo's first line among this
    // account's rows only.
    st.bindText(1, ctx.uid.toUtf8());

    // The uid is the same for every object, so it is encoded once and copied into each one.
    QByteArray uidJson;
    JsonText::appendString(uidJson, ctx.uid);
    QByteArray out;
    out += '[';
    bool first = true;
    while (st.step()) {
        const QString memoId = st.text(0);
        // A row whose memo id is blank after trimming is dropped before any separator is written,
        // so the commas stay correct.
        if (memoId.trimmed().isEmpty())
            continue;
        if (!first)
            out += ',';
        first = false;
        // Keys in the order a JSON document writes them.
        out += "{\"customer_name\":";
        JsonText::appendValue(out, SqlFilter::json(*customer, st.value(4)));
        out += ",\"date_time\":";
        JsonText::appendString(out, isoMoment(st.text(1), st.text(2)));
        out += ",\"display_memo_id\":";
        // display_memo_id and memo_id carry the same text.
        JsonText::appendString(out, memoId);
        out += ",\"memo_id\":";
        JsonText::appendString(out, memoId);
        out += ",\"mobile\":";
        JsonText::appendValue(out, SqlFilter::json(*mobile, st.value(3)));
        out += ",\"payable\":";
        JsonText::appendValue(out, SqlFilter::json(*payable, st.value(5)));
        out += ",\"uid\":";
        out += uidJson;
        out += '}';
    }
    out += ']';
    return out;
}

} // namespace

QString isoMoment(const QString& written, const QString& createdAt)
{
    const QString text = written.trimmed();
    if (!text.isEmpty()) {
        // A null result only means the text is not in the counter's exact shape; Qt's format
        // parser still gets its try below.
        if (const QString quick = counterMoment(text); !quick.isNull())
            return quick;
        const QDateTime counter = QDateTime::fromString(text, QStringLiteral("dd-MM-yyyy hh:mm AP"));
        if (counter.isValid())
            return counter.toString(Qt::ISODate);
        // A text that is already valid ISO-8601 is returned as written, not reformatted.
        if (QDateTime::fromString(text, Qt::ISODate).isValid())
            return text;
    }
    const QDateTime created = QDateTime::fromString(createdAt, Qt::ISODate);
    // When neither parse works, a valid ISO insert time is shifted to local time. Otherwise the
    // trimmed written text comes back as it is, possibly empty.
    return created.isValid() ? created.toLocalTime().toString(Qt::ISODate) : text;
}

void registerProcedure(LocalBackend& backend)
{
    // Bound through registerReadRpc, whereas every memo-panel procedure in memo_procedures.cpp
    // uses registerRpc.
    backend.registerReadRpc(QStringLiteral("get_sell_history_memos"), &headers);
}

} // namespace localbackend::MemoHeaders
