#include "local_backend/sales_record_procedures.h"
#include "local_backend/procedure_args.h"

#include "local_backend/local_backend.h"
#include "local_backend/local_store.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <climits>
#include <cmath>

namespace localbackend {

namespace {

const QString kSellHistory = QStringLiteral("sell_history");

void requireAccount(const CallContext& ctx)
{
    if (ctx.uid.isEmpty())
        throw Fault(401, QStringLiteral("permission denied for function"), QStringLiteral("42501"));
}

/// The sale's moment as ISO-8601 local time: the counter writes "dd-MM-yyyy hh:mm AP"; a text already in ISO form
/// stays; without either, the row's insert time.
QString isoMoment(const QJsonObject& row)
{
    const QString written = row.value(QStringLiteral("date_time")).toString().trimmed();
    if (!written.isEmpty()) {
        const QDateTime counter = QDateTime::fromString(written, QStringLiteral("dd-MM-yyyy hh:mm AP"));
        if (counter.isValid())
            return counter.toString(Qt::ISODate);
        if (QDateTime::fromString(written, Qt::ISODate).isValid())
            return written;
    }
    const QDateTime created = QDateTime::fromString(row.value(QStringLiteral("created_at")).toString(), Qt::ISODate);
    return created.isValid() ? created.toLocalTime().toString(Qt::ISODate) : written;
}

/// The caller's rows of one memo or of every memo, in the order they were written.
QList<QJsonObject> ownRows(CallContext& ctx, const QJsonObject& match)
{
    QJsonObject m = match;
    m.insert(QStringLiteral("woner_uid"), ctx.uid);
    QList<QJsonObject> rows;
    for (const QJsonValue& v : ctx.backend->rows(kSellHistory, m))
        rows.append(v.toObject());
    std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a.value(QStringLiteral("id")).toDouble() < b.value(QStringLiteral("id")).toDouble();
    });
    return rows;
}

// p_uid names the account (the caller's own; another account is refused). p_all is accepted for the hosted
// contract; the local server keeps no older archive apart, so both answer every memo.
QJsonValue sellHistoryMemos(CallContext& ctx, const QJsonObject& args)
{
    requireAccount(ctx);
    const QString uid = argText(args, "p_uid").trimmed();
    if (!uid.isEmpty() && uid != ctx.uid)
        throw Fault(403, QStringLiteral("Not allowed for another account"), QStringLiteral("42501"));
    QHash<QString, int> index;
    QList<QJsonObject> headers;
    for (const QJsonObject& row : ownRows(ctx, {})) {
        const QString memoId = row.value(QStringLiteral("memo_id")).toString();
        if (memoId.trimmed().isEmpty() || index.contains(memoId))
            continue;
        index.insert(memoId, int(headers.size()));
        headers.append(QJsonObject {
            { QStringLiteral("memo_id"), memoId },
            { QStringLiteral("display_memo_id"), memoId },
            { QStringLiteral("uid"), ctx.uid },
            { QStringLiteral("date_time"), isoMoment(row) },
            { QStringLiteral("mobile"), row.value(QStringLiteral("mobile")) },
            { QStringLiteral("customer_name"), row.value(QStringLiteral("customer_name")) },
            { QStringLiteral("payable"), row.value(QStringLiteral("payable")) },
            { QStringLiteral("_order"), row.value(QStringLiteral("id")) },
        });
    }
    std::stable_sort(headers.begin(), headers.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a.value(QStringLiteral("_order")).toDouble() > b.value(QStringLiteral("_order")).toDouble();
    });
    QJsonArray out;
    for (QJsonObject h : headers) {
        h.remove(QStringLiteral("_order"));
        out.append(h);
    }
    return out;
}

QJsonValue sellHistoryMemoById(CallContext& ctx, const QJsonObject& args)
{
    requireAccount(ctx);
    const QString memoId = argText(args, "p_memo_id").trimmed();
    if (memoId.isEmpty())
        return QJsonValue();
    const QList<QJsonObject> rows = ownRows(ctx, { { QStringLiteral("memo_id"), memoId } });
    if (rows.isEmpty())
        return QJsonValue();
    QJsonArray items;
    for (const QJsonObject& r : rows) {
        items.append(QJsonObject {
            { QStringLiteral("memo_id"), memoId },
            { QStringLiteral("history_id"), r.value(QStringLiteral("history_id")) },
            { QStringLiteral("item_id"), r.value(QStringLiteral("item_id")) },
            { QStringLiteral("name"), r.value(QStringLiteral("ans")) },
            { QStringLiteral("company"), r.value(QStringLiteral("company")) },
            { QStringLiteral("qty"), r.value(QStringLiteral("aqn")) },
            { QStringLiteral("bby"), r.value(QStringLiteral("bby")) },
            { QStringLiteral("bmp"), r.value(QStringLiteral("bmp")) },
            { QStringLiteral("csp"), r.value(QStringLiteral("csp")) },
            { QStringLiteral("sell_date"), r.value(QStringLiteral("sell_date")) },
            { QStringLiteral("snm"), r.value(QStringLiteral("snm")) },
        });
    }
    const QJsonObject first = rows.first();
    return QJsonObject {
        { QStringLiteral("memo_id"), memoId },
        { QStringLiteral("display_memo_id"), memoId },
        { QStringLiteral("uid"), ctx.uid },
        { QStringLiteral("items"), items },
        { QStringLiteral("sub_total"), first.value(QStringLiteral("sub_total")) },
        { QStringLiteral("disc"), first.value(QStringLiteral("disc")) },
        { QStringLiteral("prev_due"), first.value(QStringLiteral("prev_due")) },
        { QStringLiteral("payable"), first.value(QStringLiteral("payable")) },
        { QStringLiteral("paid"), first.value(QStringLiteral("paid")) },
        { QStringLiteral("due"), first.value(QStringLiteral("due")) },
        { QStringLiteral("customer_name"), first.value(QStringLiteral("customer_name")) },
        { QStringLiteral("customer_mobile"), first.value(QStringLiteral("mobile")) },
        { QStringLiteral("date_time"), isoMoment(first) },
    };
}

// --- the sales history reports: one day's rows, a page at a time ---

constexpr int kMaxLimit = 100;

/// A row's day as "yyyy-MM-dd": its sale day, else its history day, else the day of its counter date-time
/// ("dd-MM-yyyy hh:mm AP"), else the local day it was stored.
const char* const kRowDay
    = "COALESCE("
      "CASE WHEN trim(COALESCE(sell_date, '')) GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*' "
      "THEN substr(trim(sell_date), 1, 10) END, "
      "CASE WHEN trim(COALESCE(history_date, '')) GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*' "
      "THEN substr(trim(history_date), 1, 10) END, "
      "CASE WHEN trim(COALESCE(date_time, '')) GLOB '[0-9][0-9]-[0-9][0-9]-[0-9][0-9][0-9][0-9]*' "
      "THEN substr(trim(date_time), 7, 4) || '-' || substr(trim(date_time), 4, 2) || '-' || "
      "substr(trim(date_time), 1, 2) END, "
      "date(created_at, 'localtime'))";

/// A return's rows are kept under the returned memo's id followed by "r".
const char* const kIsReturn = "lower(substr(trim(COALESCE(memo_id, '')), -1)) = 'r'";

int intArg(const QJsonObject& args, const char* name, int fallback, int low, int high)
{
    const QJsonValue v = args.value(QLatin1String(name));
    bool ok = v.isDouble();
    double d = v.toDouble();
    if (v.isString())
        d = v.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return fallback;
    return int(qBound<double>(low, std::floor(d), high));
}

struct DayPage
{
    QString day;
    int offset = 0;
    int limit = 10;
};

DayPage dayPage(const CallContext& ctx, const QJsonObject& args)
{
    requireAccount(ctx);
    DayPage p;
    const QString text = argTextTrimmed(args, "p_selected_date");
    const QDate day = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid())
        throw Fault(400, QStringLiteral("invalid input syntax for type date: \"%1\"").arg(text), QStringLiteral("22007"));
    p.day = day.toString(QStringLiteral("yyyy-MM-dd"));
    p.offset = intArg(args, "p_offset", 0, 0, INT_MAX);
    p.limit = intArg(args, "p_limit", 10, 1, kMaxLimit);
    return p;
}

QJsonValue number(const QVariant& v)
{
    return round3(v.toDouble());
}

// get_sell_history_page(p_selected_date, p_offset, p_limit): what the shop sold on the day, one row per item with
// its quantity and values summed over the day's sales (returns are listed on their own page), by item name.
QJsonValue sellHistoryPage(CallContext& ctx, const QJsonObject& args)
{
    const DayPage p = dayPage(ctx, args);
    const QString sql
        = QStringLiteral("SELECT item_id, MIN(ans) AS ans, SUM(aqn) AS aqn, SUM(bby) AS bby, SUM(bmp) AS bmp, "
                         "SUM(csp) AS csp FROM sell_history WHERE woner_uid = ?1 AND %1 = ?2 AND NOT (%2) "
                         "GROUP BY item_id ORDER BY lower(MIN(ans)), MIN(ans), item_id LIMIT ?3 OFFSET ?4")
              .arg(QLatin1String(kRowDay), QLatin1String(kIsReturn));
    QJsonArray out;
    for (const QVariantMap& r : ctx.store->db().query(sql, { ctx.uid, p.day, p.limit, p.offset })) {
        out.append(QJsonObject { { QStringLiteral("item_id"), r.value(QStringLiteral("item_id")).toString() },
                                 { QStringLiteral("ans"), r.value(QStringLiteral("ans")).toString() },
                                 { QStringLiteral("aqn"), number(r.value(QStringLiteral("aqn"))) },
                                 { QStringLiteral("bby"), number(r.value(QStringLiteral("bby"))) },
                                 { QStringLiteral("bmp"), number(r.value(QStringLiteral("bmp"))) },
                                 { QStringLiteral("csp"), number(r.value(QStringLiteral("csp"))) } });
    }
    return out;
}

/// The day's sale lines (returns false) or return lines (true), newest first, each with its seller and time.
QJsonValue historyLines(CallContext& ctx, const QJsonObject& args, bool returns)
{
    const DayPage p = dayPage(ctx, args);
    const QString sql = QStringLiteral("SELECT id, memo_id, item_id, ans, aqn, bby, bmp, csp, snm, date_time, "
                                       "history_date FROM sell_history WHERE woner_uid = ?1 AND %1 = ?2 AND %3(%2) "
                                       "ORDER BY id DESC LIMIT ?3 OFFSET ?4")
                            .arg(QLatin1String(kRowDay), QLatin1String(kIsReturn),
                                 returns ? QString() : QStringLiteral("NOT "));
    QJsonArray out;
    for (const QVariantMap& r : ctx.store->db().query(sql, { ctx.uid, p.day, p.limit, p.offset })) {
        QJsonObject row;
        for (const char* name : { "memo_id", "item_id", "ans", "snm", "date_time", "history_date" })
            row.insert(QLatin1String(name), r.value(QLatin1String(name)).toString());
        for (const char* name : { "aqn", "bby", "bmp", "csp" })
            row.insert(QLatin1String(name), number(r.value(QLatin1String(name))));
        out.append(row);
    }
    return out;
}

} // namespace

void registerSalesRecordProcedures(LocalBackend& backend)
{
    backend.registerRpc(QStringLiteral("get_sell_history_memos"), &sellHistoryMemos);
    backend.registerRpc(QStringLiteral("get_sell_history_memo_by_id"), &sellHistoryMemoById);
    backend.registerRpc(QStringLiteral("get_sell_history_page"), &sellHistoryPage);
    backend.registerRpc(QStringLiteral("get_sell_history_all"),
                        [](CallContext& ctx, const QJsonObject& args) { return historyLines(ctx, args, false); });
    backend.registerRpc(QStringLiteral("get_return_history_page"),
                        [](CallContext& ctx, const QJsonObject& args) { return historyLines(ctx, args, true); });
}

} // namespace localbackend
