#include "local_backend/sales_record_procedures.h"
#include "local_backend/procedure_args.h"

#include "local_backend/local_backend.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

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

} // namespace

void registerSalesRecordProcedures(LocalBackend& backend)
{
    backend.registerRpc(QStringLiteral("get_sell_history_memos"), &sellHistoryMemos);
    backend.registerRpc(QStringLiteral("get_sell_history_memo_by_id"), &sellHistoryMemoById);
}

} // namespace localbackend
