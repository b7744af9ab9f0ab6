#include "local_backend/stock_alert_procedures.h"
#include "local_backend/procedure_args.h"

#include "local_backend/counter_rows.h"
#include "local_backend/local_backend.h"
#include "local_backend/local_store.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <climits>
#include <cmath>

namespace localbackend {

namespace {

const QString kAlertItems = QStringLiteral("all_client_data");
const QString kAlertHistory = QStringLiteral("item_amount_history");
constexpr int kAlertMaxLimit = 100;

// The stock and alert level read as numbers; a text that is not one reads as 0.
const char* const kLowPart = "CAST(COALESCE(htl, 0) AS REAL) <= CAST(COALESCE(json_extract(data, '$.hal'), 0) AS REAL)";
const QString kLowCondition = QStringLiteral("owner_uid = ?1 AND ") + QLatin1String(kLowPart);

int intArg(const QJsonObject& args, const char* name, int fallback, int low, int high)
{
    const std::optional<double> d = sentNumber(args.value(QLatin1String(name)));
    if (!d)
        return fallback;
    return int(qBound<double>(low, std::floor(*d), high));
}

void requireAlertAccount(const CallContext& ctx)
{
    if (ctx.uid.isEmpty())
        throw Fault(401, QStringLiteral("Not signed in"), QStringLiteral("42501"));
}

/// The account a list is read for: the caller's own; naming another account is refused.
void requireOwnAlertAccount(const CallContext& ctx, const QJsonObject& args, const char* param)
{
    requireAlertAccount(ctx);
    const QString given = argTextTrimmed(args, param);
    if (!given.isEmpty() && given != ctx.uid)
        throw Fault(403, QStringLiteral("permission denied: %1 is not the signed-in account").arg(QLatin1String(param)),
                    QStringLiteral("42501"));
}

/// An item's stored price: a JSON number or its text; anything else, or a negative one, counts as 0.
double priceOf(const QJsonValue& v)
{
    return std::max(storedNumber(v), 0.0);
}

QJsonObject jsonObjectOf(const QVariant& v)
{
    return QJsonDocument::fromJson(v.toString().toUtf8()).object();
}

QJsonValue numberOrNull(const QVariant& v)
{
    if (v.isNull())
        return QJsonValue(QJsonValue::Null);
    return v.toDouble();
}

/// Item rows {item_id, htl, jfx, data} of a query selecting those four columns.
QJsonArray itemRows(const QList<QVariantMap>& found)
{
    QJsonArray out;
    for (const QVariantMap& r : found)
        out.append(QJsonObject { { QStringLiteral("item_id"), r.value(QStringLiteral("item_id")).toString() },
                                 { QStringLiteral("htl"), numberOrNull(r.value(QStringLiteral("htl"))) },
                                 { QStringLiteral("jfx"), r.value(QStringLiteral("jfx")).toString() },
                                 { QStringLiteral("data"), jsonObjectOf(r.value(QStringLiteral("data"))) } });
    return out;
}

// Searches match the text anywhere, taken literally (instr, not LIKE: wildcards in it are plain characters and no
// length is too long), ASCII letters in either case.

// get_company_list(p_owner_uid, p_search): the account's suppliers with low items and how many, by name.
QJsonValue companyList(CallContext& ctx, const QJsonObject& args)
{
    requireOwnAlertAccount(ctx, args, "p_owner_uid");
    const QString search = argTextTrimmed(args, "p_search");
    const QString sql = QStringLiteral("SELECT json_extract(data, '$.bbg') AS cname, COUNT(*) AS low_count FROM "
                                       "all_client_data WHERE %1 AND TRIM(COALESCE(json_extract(data, '$.bbg'), '')) "
                                       "<> '' AND instr(lower(json_extract(data, '$.bbg')), lower(?2)) > 0 "
                                       "GROUP BY cname ORDER BY lower(cname), cname")
                            .arg(kLowCondition);
    QJsonArray out;
    for (const QVariantMap& r : ctx.store->db().query(sql, { ctx.uid, search }))
        out.append(QJsonObject { { QStringLiteral("cname"), r.value(QStringLiteral("cname")).toString() },
                                 { QStringLiteral("low_count"), r.value(QStringLiteral("low_count")).toLongLong() } });
    return out;
}

// get_low_stock_items(p_owner_uid, p_search, p_offset, p_limit): lowest stock first, then by id, so pages
// never repeat or skip a row.
QJsonValue lowStockItems(CallContext& ctx, const QJsonObject& args)
{
    requireOwnAlertAccount(ctx, args, "p_owner_uid");
    const QString company = argTextTrimmed(args, "p_search");
    const int limit = intArg(args, "p_limit", 10, 1, kAlertMaxLimit);
    const int offset = intArg(args, "p_offset", 0, 0, INT_MAX);
    const QString sql = QStringLiteral("SELECT item_id, htl, jfx, data FROM all_client_data WHERE %1 AND (?2 = '' "
                                       "OR lower(COALESCE(json_extract(data, '$.bbg'), '')) = lower(?2)) "
                                       "ORDER BY CAST(COALESCE(htl, 0) AS REAL), item_id LIMIT ?3 OFFSET ?4")
                            .arg(kLowCondition);
    return itemRows(ctx.store->db().query(sql, { ctx.uid, company, limit, offset }));
}

/// The search text as the search key holds it: lower case, no white space.
QString keyText(const QString& search)
{
    QString out;
    for (const QChar c : search.toLower())
        if (!c.isSpace())
            out += c;
    return out;
}

// get_expired_entry / get_damage_entry(p_search, p_limit, p_offset): items with stock to write off.
QJsonValue entryItems(CallContext& ctx, const QJsonObject& args, bool expiredOnly)
{
    requireAlertAccount(ctx);
    const int limit = intArg(args, "p_limit", 10, 1, kAlertMaxLimit);
    const int offset = intArg(args, "p_offset", 0, 0, INT_MAX);
    // An expiry is "yyyy-MM" or "yyyy-MM-dd": its first seven characters compare as its month.
    const QString expiry = expiredOnly
        ? QStringLiteral(" AND json_extract(data, '$.cdt') GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]*' "
                         "AND substr(json_extract(data, '$.cdt'), 1, 7) <= ?3")
        : QString();
    const QString sql
        = QStringLiteral("SELECT item_id, htl, jfx, data FROM all_client_data WHERE owner_uid = ?1 AND "
                         "CAST(COALESCE(htl, 0) AS REAL) > 0 AND instr(lower(COALESCE(json_extract(data, '$.isr'), "
                         "item_id)), ?2) > 0%1 ORDER BY item_id LIMIT ?4 OFFSET ?5")
              .arg(expiry);
    const QString month = QDate::currentDate().toString(QStringLiteral("yyyy-MM"));
    return itemRows(
        ctx.store->db().query(sql, { ctx.uid, keyText(argTextTrimmed(args, "p_search")), month, limit, offset }));
}

// get_expired_stock / get_damage_stock(p_search, p_limit, p_offset): the write-offs, newest first.
QJsonValue writeOffRecords(CallContext& ctx, const QJsonObject& args, const QString& kind)
{
    requireAlertAccount(ctx);
    const int limit = intArg(args, "p_limit", 10, 1, kAlertMaxLimit);
    const int offset = intArg(args, "p_offset", 0, 0, INT_MAX);
    const QString sql = QStringLiteral(
        "SELECT id, hist_id, item_id, item_name, company, qty, byp, mrp, user_name, entry_date, created_at FROM "
        "item_amount_history WHERE won_uid = ?1 AND item_type = ?2 AND instr(lower(COALESCE(item_name, '')), "
        "lower(?3)) > 0 "
        "ORDER BY id DESC LIMIT ?4 OFFSET ?5");
    QJsonArray out;
    for (const QVariantMap& r :
         ctx.store->db().query(sql, { ctx.uid, kind, argTextTrimmed(args, "p_search"), limit, offset })) {
        QJsonObject row;
        for (const char* name :
             { "hist_id", "item_id", "item_name", "company", "user_name", "entry_date", "created_at" })
            row.insert(QLatin1String(name), r.value(QLatin1String(name)).toString());
        for (const char* name : { "qty", "byp", "mrp" })
            row.insert(QLatin1String(name), numberOrNull(r.value(QLatin1String(name))));
        row.insert(QStringLiteral("id"), r.value(QStringLiteral("id")).toLongLong());
        out.append(row);
    }
    return out;
}

} // namespace

/// Writes a quantity of the caller's item off as expired or damaged, once per history id. Refused whole: another
/// account, an unknown kind or item, a quantity not above 0 at three decimals or above the stock, and a sent buy or
/// MRP value that is not a number or is below 0. The recorded values and the day's write-off figure are the item's
/// own buy price and MRP times the quantity, whatever was sent.
QJsonValue writeOffStock(CallContext& ctx, const QJsonObject& args)
{
    requireAlertAccount(ctx);
    if (argTextTrimmed(args, "p_uid") != ctx.uid)
        throw Fault(403, QStringLiteral("permission denied: p_uid is not the signed-in account"),
                    QStringLiteral("42501"));
    const QString kind = argTextTrimmed(args, "p_item_type");
    if (kind != QStringLiteral("expire") && kind != QStringLiteral("damage"))
        throw Fault(400, QStringLiteral("p_item_type must be expire or damage"), QStringLiteral("22023"));
    const QString histId = argTextTrimmed(args, "p_hist_id");
    const QString itemId = argTextTrimmed(args, "p_item_id");
    if (histId.isEmpty() || itemId.isEmpty())
        throw Fault(400, QStringLiteral("p_hist_id and p_item_id are required"), QStringLiteral("22023"));

    // Stock keeps three decimals: a quantity that rounds to 0 there would record a write-off of nothing.
    const std::optional<double> sentQty = sentNumber(args.value(QStringLiteral("p_qty")));
    const double qty = sentQty ? round3(withinShopBound(*sentQty, QStringLiteral("p_qty"))) : 0;
    // The damaged page sends the day of saving: a real day, not ahead of the server's. The expired page sends the
    // first day of the expiry month the user picks (any year to 2100), which may well lie ahead. The counters are
    // booked on the server's today either way.
    if (kind == QStringLiteral("damage"))
        bookingDay(args, "p_created_at");
    else
        calendarDay(args, "p_created_at");

    // The history id is the write-off's idempotency key: a repeat is answered as done and changes nothing. The id
    // of one write-off never stands for another: a repeat must name the same item, kind and quantity.
    const QJsonObject historyKey { { QStringLiteral("won_uid"), ctx.uid }, { QStringLiteral("hist_id"), histId } };
    const QJsonArray done = ctx.store->select(kAlertHistory, historyKey);
    if (!done.isEmpty()) {
        const QJsonObject first = done.first().toObject();
        if (first.value(QStringLiteral("item_id")).toString() != itemId
            || first.value(QStringLiteral("item_type")).toString() != kind
            || round3(first.value(QStringLiteral("qty")).toDouble()) != qty)
            throw Fault(409, QStringLiteral("p_hist_id was already used for another write-off"),
                        QStringLiteral("23505"), QStringLiteral("History id %1 is taken.").arg(histId),
                        QStringLiteral("Send a new history id for a new write-off."));
        return QJsonObject { { QStringLiteral("status"), QStringLiteral("already_applied") },
                             { QStringLiteral("hist_id"), histId } };
    }

    const QJsonObject itemKey { { QStringLiteral("owner_uid"), ctx.uid }, { QStringLiteral("item_id"), itemId } };
    const QJsonArray found = ctx.store->select(kAlertItems, itemKey);
    if (found.isEmpty())
        throw Fault(404, QStringLiteral("Item not found"), QStringLiteral("P0002"),
                    QStringLiteral("No item %1 in this account.").arg(itemId),
                    QStringLiteral("Reload the list and choose the item again."));
    const QJsonObject item = found.first().toObject();
    const double stock = item.value(QStringLiteral("htl")).toDouble();
    if (qty <= 0)
        throw Fault(400, QStringLiteral("Invalid quantity"), QStringLiteral("22023"),
                    QStringLiteral("The quantity must be a number above 0."),
                    QStringLiteral("Enter the quantity to write off."));
    if (qty > stock + 1e-9)
        throw Fault(400, QStringLiteral("Quantity exceeds stock"), QStringLiteral("P0001"),
                    QStringLiteral("Requested %1, in stock %2.").arg(qty).arg(stock),
                    QStringLiteral("Enter a quantity up to the stock on hand."));
    // The values sent are the page's own sums of the item's prices; one that is sent must still be a number not
    // below 0, never read as 0.
    for (const char* name : { "p_byp", "p_mrp" }) {
        const QJsonValue given = args.value(QLatin1String(name));
        if (given.isUndefined() || given.isNull())
            continue;
        const std::optional<double> number = sentNumber(given);
        if (!number)
            throw Fault(400, QStringLiteral("%1 must be a number").arg(QLatin1String(name)), QStringLiteral("22P02"));
        notNegative(withinShopBound(*number, QLatin1String(name)), name);
    }
    // The write-off is worth the item's own buy price and MRP on the server times the quantity: the books never
    // take a value from the caller.
    const QJsonObject data = item.value(QStringLiteral("data")).toObject();
    const double byp = round3(priceOf(data.value(QStringLiteral("sfx"))) * qty);
    const double mrp = round3(priceOf(data.value(QStringLiteral("dpr"))) * qty);

    const double left = round3(stock - qty);
    ctx.backend->updateRows(kAlertItems, itemKey, { { QStringLiteral("htl"), left } });
    QDateTime entry = QDateTime::fromString(argTextTrimmed(args, "p_created_at"), Qt::ISODate);
    if (!entry.isValid())
        entry = QDateTime::currentDateTimeUtc();
    QJsonObject row = historyKey;
    row.insert(QStringLiteral("item_type"), kind);
    row.insert(QStringLiteral("item_id"), itemId);
    row.insert(QStringLiteral("item_name"), argTextTrimmed(args, "p_item_name"));
    row.insert(QStringLiteral("company"), argTextTrimmed(args, "p_company"));
    row.insert(QStringLiteral("qty"), round3(qty));
    row.insert(QStringLiteral("byp"), byp);
    row.insert(QStringLiteral("mrp"), mrp);
    row.insert(QStringLiteral("user_name"), argTextTrimmed(args, "p_user_name"));
    row.insert(QStringLiteral("entry_date"), entry.toString(Qt::ISODate));
    ctx.backend->insertRow(kAlertHistory, row);

    // The dashboards' figures of the day the write-off was made: value at buy price and the count.
    const bool damage = kind == QStringLiteral("damage");
    const QDate today = QDate::currentDate();
    CounterRows::addToAllPeriods(ctx, today, QStringLiteral("chartc"),
                                 { { damage ? QStringLiteral("cntd") : QStringLiteral("cnte"), byp } });
    CounterRows::addToAllPeriods(ctx, today, QStringLiteral("chart_countb"),
                                 { { damage ? QStringLiteral("cnta") : QStringLiteral("cntb"), 1 } });
    return QJsonObject { { QStringLiteral("status"), QStringLiteral("ok") },
                         { QStringLiteral("hist_id"), histId },
                         { QStringLiteral("htl"), left } };
}

void registerStockAlertProcedures(LocalBackend& backend)
{
    // The low items of an account in page order, and only those: a page of ten and the supplier counts walk this
    // index instead of reading every item of a large shop. The query's condition names the index's condition word
    // for word, or SQLite would not use it.
    LocalStore* store = &backend.store();
    store->addOpenStep([store] {
        store->db().exec(QStringLiteral("CREATE INDEX IF NOT EXISTS all_client_data__low_stock ON all_client_data "
                                        "(owner_uid, CAST(COALESCE(htl, 0) AS REAL), item_id) WHERE %1")
                             .arg(QLatin1String(kLowPart)));
    });
    backend.registerRpc(QStringLiteral("get_company_list"), &companyList);
    backend.registerRpc(QStringLiteral("get_low_stock_items"), &lowStockItems);
    backend.registerRpc(QStringLiteral("add_item_expire_damage_stock"), &writeOffStock);
    backend.registerRpc(QStringLiteral("get_expired_entry"),
                        [](CallContext& ctx, const QJsonObject& args) { return entryItems(ctx, args, true); });
    backend.registerRpc(QStringLiteral("get_damage_entry"),
                        [](CallContext& ctx, const QJsonObject& args) { return entryItems(ctx, args, false); });
    backend.registerRpc(QStringLiteral("get_expired_stock"), [](CallContext& ctx, const QJsonObject& args) {
        return writeOffRecords(ctx, args, QStringLiteral("expire"));
    });
    backend.registerRpc(QStringLiteral("get_damage_stock"), [](CallContext& ctx, const QJsonObject& args) {
        return writeOffRecords(ctx, args, QStringLiteral("damage"));
    });
}

} // namespace localbackend
