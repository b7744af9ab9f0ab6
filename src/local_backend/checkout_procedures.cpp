#include "local_backend/checkout_procedures.h"
#include "local_backend/procedure_args.h"

#include "local_backend/applied_keys.h"
#include "local_backend/counter_rows.h"
#include "local_backend/local_backend.h"
#include "local_backend/local_store.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <cmath>

namespace localbackend {

namespace {

const QString kSellHistory = QStringLiteral("sell_history");

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

QString text(const QJsonObject& o, const char* name)
{
    const QJsonValue v = o.value(key(name));
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble());
    return {};
}

/// `p_items` as a JSON array, or as the text of one.
QJsonArray items(const QJsonObject& args)
{
    const QJsonValue v = args.value(QStringLiteral("p_items"));
    if (v.isArray())
        return v.toArray();
    if (v.isString()) {
        const QJsonDocument doc = QJsonDocument::fromJson(v.toString().toUtf8());
        if (doc.isArray())
            return doc.array();
    }
    if (v.isUndefined() || v.isNull())
        return {};
    throw Fault(400, QStringLiteral("p_items must be a JSON array"), QStringLiteral("22023"));
}

void requireAccount(const CallContext& ctx)
{
    if (ctx.uid.isEmpty())
        throw Fault(401, QStringLiteral("permission denied for function"), QStringLiteral("42501"));
}

QDate dayOf(const QString& text)
{
    const QDate d = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? d : QDate::currentDate();
}

using CounterRows::addToAllPeriods;

/// Adds one item's sale to a keyed per-item table (month or all-time bucket), creating the row when missing.
void addToItemSales(CallContext& ctx, const QString& table, const QString& bucketColumn, const QString& bucket,
                    const QJsonObject& sale)
{
    const QJsonObject match { { QStringLiteral("owner_uid"), ctx.uid },
                              { bucketColumn, bucket },
                              { QStringLiteral("item_id"), sale.value(QStringLiteral("item_id")) } };
    const QJsonArray found = ctx.backend->rows(table, match);
    static const QStringList sums { QStringLiteral("qty"), QStringLiteral("bby"), QStringLiteral("bmp"),
                                    QStringLiteral("csp") };
    if (found.isEmpty()) {
        QJsonObject row = match;
        row.insert(QStringLiteral("ans"), sale.value(QStringLiteral("ans")));
        row.insert(QStringLiteral("company"), sale.value(QStringLiteral("company")));
        for (const QString& s : sums)
            row.insert(s, sale.value(s));
        ctx.backend->insertRow(table, row);
        return;
    }
    const QJsonObject current = found.first().toObject();
    QJsonObject values { { QStringLiteral("ans"), sale.value(QStringLiteral("ans")) } };
    for (const QString& s : sums)
        values.insert(s, round3(current.value(s).toDouble() + sale.value(s).toDouble()));
    ctx.backend->updateRows(table, match, values);
}

QSet<QString> historyIds(const QJsonArray& rows, const char* column)
{
    QSet<QString> ids;
    for (const QJsonValue& r : rows)
        ids.insert(r.toObject().value(key(column)).toString());
    return ids;
}

QJsonValue saveSellHistoryAndMemo(CallContext& ctx, const QJsonObject& args, QJsonObject& effect)
{
    requireAccount(ctx);
    const QString memoId = text(args, "p_memo_id").trimmed();
    if (memoId.isEmpty())
        throw Fault(400, QStringLiteral("Memo ID is required."));
    const QJsonArray lines = items(args);
    if (lines.isEmpty())
        throw Fault(400, QStringLiteral("No memo items to save."));

    // Everything is read and checked before the first row is written, so a refusal leaves nothing behind.
    const double subTotal = numericArgOrZeroIfBlank(args, "p_sub_total");
    const double disc = numericArgOrZeroIfBlank(args, "p_disc");
    const double prevDue = numericArgOrZeroIfBlank(args, "p_prev_due");
    const double payable = numericArgOrZeroIfBlank(args, "p_payable");
    const double paid = numericArgOrZeroIfBlank(args, "p_paid");
    const double due = numericArgOrZeroIfBlank(args, "p_due");
    QList<QJsonObject> rows;
    for (const QJsonValue& v : lines) {
        const QJsonObject item = v.toObject();
        rows.append(QJsonObject {
            { QStringLiteral("woner_uid"), ctx.uid },
            { QStringLiteral("memo_id"), memoId },
            { QStringLiteral("item_id"), text(item, "item_id") },
            { QStringLiteral("history_id"), text(item, "history_id") },
            { QStringLiteral("sell_date"), text(item, "sell_date") },
            { QStringLiteral("history_date"), text(item, "sell_date") },
            { QStringLiteral("ans"), text(item, "name") },
            { QStringLiteral("company"), text(item, "company") },
            { QStringLiteral("date_time"), text(item, "date_time") },
            { QStringLiteral("aqn"), numericOrZeroIfBlank(item.value(QStringLiteral("qty")), QStringLiteral("qty")) },
            { QStringLiteral("bby"), numericOrZeroIfBlank(item.value(QStringLiteral("bby")), QStringLiteral("bby")) },
            { QStringLiteral("bmp"), numericOrZeroIfBlank(item.value(QStringLiteral("bmp")), QStringLiteral("bmp")) },
            { QStringLiteral("csp"), numericOrZeroIfBlank(item.value(QStringLiteral("csp")), QStringLiteral("csp")) },
            { QStringLiteral("snm"), text(item, "snm") },
            { QStringLiteral("adj_date"), text(args, "p_adj_date") },
            { QStringLiteral("sub_total"), subTotal },
            { QStringLiteral("disc"), disc },
            { QStringLiteral("prev_due"), prevDue },
            { QStringLiteral("payable"), payable },
            { QStringLiteral("paid"), paid },
            { QStringLiteral("due"), due },
            { QStringLiteral("mobile"), text(args, "p_mobile").trimmed() },
            { QStringLiteral("customer_name"), text(args, "p_name").trimmed() },
        });
    }

    const QJsonArray existing = ctx.backend->rows(
        kSellHistory, { { QStringLiteral("woner_uid"), ctx.uid }, { QStringLiteral("memo_id"), memoId } });
    if (!existing.isEmpty()) {
        // The same memo sent again (a retried save whose answer was lost) is a unique violation, which the
        // counter takes as "already saved"; other lines under a used memo id are a different sale.
        QSet<QString> sent;
        for (const QJsonObject& r : rows)
            sent.insert(r.value(QStringLiteral("history_id")).toString());
        if (sent == historyIds(existing, "history_id"))
            throw Fault(409, QStringLiteral("duplicate key value violates unique constraint \"sell_history_memo_key\""),
                        QStringLiteral("23505"), QStringLiteral("Key (memo_id)=(%1) already exists.").arg(memoId));
        throw Fault(400, QStringLiteral("Memo ID %1 is already used by another sale.").arg(memoId));
    }

    for (const QJsonObject& r : rows)
        ctx.backend->insertRow(kSellHistory, r);
    QDate day = QDateTime::fromString(text(args, "p_date_time"), QStringLiteral("dd-MM-yyyy hh:mm AP")).date();
    if (!day.isValid())
        day = QDate::currentDate();
    // A memo with a customer's mobile number counts one visited customer.
    const int visited = text(args, "p_mobile").trimmed().isEmpty() ? 0 : 1;
    addToAllPeriods(ctx, day, QStringLiteral("chart_counta"),
                    { { QStringLiteral("cnth"), 1 }, { QStringLiteral("cntf"), visited } });
    effect.insert(QStringLiteral("day"), day.toString(Qt::ISODate));
    effect.insert(QStringLiteral("visited"), visited);
    return QJsonObject { { QStringLiteral("status"), QStringLiteral("ok") },
                         { QStringLiteral("memo_id"), memoId },
                         { QStringLiteral("rows"), int(rows.size()) } };
}

/// Adds (sign 1) or takes back (sign -1) the per-item and period totals of one sale. The day rows inserted
/// are listed in `dayRows`; taking back deletes the listed ones.
QJsonObject itemAmountUpdates(CallContext& ctx, const QJsonObject& args, int sign, QJsonArray& dayRows)
{
    requireAccount(ctx);
    const QJsonArray lines = items(args);
    const double byp = sign * numericArgOrZeroIfBlank(args, "p_byp");
    const double mrp = sign * numericArgOrZeroIfBlank(args, "p_mrp");
    const double csp = sign * numericArgOrZeroIfBlank(args, "p_csp");
    const QDate day = dayOf(text(args, "p_today"));
    const QString dayText = day.toString(QStringLiteral("yyyy-MM-dd"));

    QList<QJsonObject> sales;
    double quantity = 0;
    for (const QJsonValue& v : lines) {
        const QJsonObject item = v.toObject();
        const QString itemId = text(item, "item_id").trimmed();
        if (itemId.isEmpty())
            throw Fault(400, QStringLiteral("item_id is required for every item."));
        const auto signedAmount
            = [&](const char* name) { return sign * numericOrZeroIfBlank(item.value(key(name)), key(name)); };
        const QJsonObject sale {
            { QStringLiteral("item_id"), itemId },
            { QStringLiteral("ans"), text(item, "name") },
            { QStringLiteral("company"), text(item, "company_name") },
            { QStringLiteral("qty"), signedAmount("qty") },
            { QStringLiteral("bby"), signedAmount("bby") },
            { QStringLiteral("bmp"), signedAmount("bmp") },
            { QStringLiteral("csp"), signedAmount("csp") },
        };
        quantity += sale.value(QStringLiteral("qty")).toDouble();
        sales.append(sale);
    }

    if (sign < 0) {
        for (const QJsonValue& id : dayRows)
            ctx.store->deleteRows(QStringLiteral("day_item_sell"),
                                  { { QStringLiteral("owner_uid"), ctx.uid }, { QStringLiteral("id"), id } });
    }
    for (const QJsonObject& sale : sales) {
        if (sign > 0) {
            QJsonObject dayRow = sale;
            dayRow.insert(QStringLiteral("owner_uid"), ctx.uid);
            dayRow.insert(QStringLiteral("sell_date"), dayText);
            dayRows.append(ctx.backend->insertRow(QStringLiteral("day_item_sell"), dayRow).value(QStringLiteral("id")));
        }
        addToItemSales(ctx, QStringLiteral("month_item_sell"), QStringLiteral("sell_month"),
                       day.toString(QStringLiteral("yyyy-MM")), sale);
        addToItemSales(ctx, QStringLiteral("lfst_item_sell"), QStringLiteral("sell_lfst"),
                       day.toString(QStringLiteral("yyyy")), sale);
    }
    addToAllPeriods(
        ctx, day, QStringLiteral("charta"),
        { { QStringLiteral("cnta"), byp }, { QStringLiteral("cntb"), mrp }, { QStringLiteral("cntc"), csp } });
    if (quantity != 0)
        addToAllPeriods(ctx, day, QStringLiteral("sell_items"), { { QStringLiteral("cnta"), quantity } });
    return QJsonObject { { QStringLiteral("status"), QStringLiteral("ok") },
                         { QStringLiteral("items"), int(sales.size()) } };
}

QJsonValue applyItemAmountUpdates(CallContext& ctx, const QJsonObject& args, QJsonObject& effect)
{
    QJsonArray dayRows;
    const QJsonObject answer = itemAmountUpdates(ctx, args, 1, dayRows);
    effect.insert(QStringLiteral("day_rows"), dayRows);
    return answer;
}

void revertItemAmountUpdates(CallContext& ctx, const QJsonObject& args, const QJsonObject& effect)
{
    QJsonArray dayRows = effect.value(QStringLiteral("day_rows")).toArray();
    itemAmountUpdates(ctx, args, -1, dayRows);
}

void revertSellHistoryAndMemo(CallContext& ctx, const QJsonObject& args, const QJsonObject& effect)
{
    const QString memoId = text(args, "p_memo_id").trimmed();
    for (const QJsonValue& v : items(args))
        ctx.store->deleteRows(kSellHistory,
                              { { QStringLiteral("woner_uid"), ctx.uid },
                                { QStringLiteral("memo_id"), memoId },
                                { QStringLiteral("history_id"), text(v.toObject(), "history_id") } });
    addToAllPeriods(ctx, dayOf(effect.value(QStringLiteral("day")).toString()), QStringLiteral("chart_counta"),
                    { { QStringLiteral("cnth"), -1 },
                      { QStringLiteral("cntf"), -effect.value(QStringLiteral("visited")).toInt() } });
}

/// Adds the due change of one memo to the period counters (sign -1 takes it back). Due sales go to "chartb" `cntf`
/// and dues collected to `cntg`, with their numbers in "chart_countb": the dashboard summary reads them so, and
/// every procedure that writes these columns keeps to it.
void addDueChange(CallContext& ctx, const QDate& day, double change, int sign)
{
    if (change > 0) {
        addToAllPeriods(ctx, day, QStringLiteral("chartb"), { { QStringLiteral("cntf"), sign * change } });
        addToAllPeriods(ctx, day, QStringLiteral("chart_countb"), { { QStringLiteral("cntf"), sign } });
    } else if (change < 0) {
        addToAllPeriods(ctx, day, QStringLiteral("chartb"), { { QStringLiteral("cntg"), -sign * change } });
        addToAllPeriods(ctx, day, QStringLiteral("chart_countb"), { { QStringLiteral("cntg"), sign } });
    }
}

QJsonValue saveCustomerDueRecord(CallContext& ctx, const QJsonObject& args, QJsonObject& effect)
{
    requireAccount(ctx);
    const QString mobile = text(args, "p_mobile").trimmed();
    if (mobile.isEmpty())
        throw Fault(400, QStringLiteral("Mobile number is required."));
    const QString name = text(args, "p_customer_name").trimmed();
    const double previous = numericArgOrZeroIfBlank(args, "p_previous_due");
    const double current = numericArgOrZeroIfBlank(args, "p_current_due");
    const QString when = text(args, "p_record_date_time");

    const QString uidKey = QStringLiteral("uid");
    const QJsonObject person { { uidKey, ctx.uid },
                               { QStringLiteral("customer"), QStringLiteral("person") },
                               { QStringLiteral("mobile"), mobile } };
    const QJsonArray persons = ctx.backend->rows(QStringLiteral("customer_due"), person);
    effect.insert(QStringLiteral("person_before"), persons.isEmpty() ? QJsonValue() : persons.first());
    if (persons.isEmpty()) {
        QJsonObject row = person;
        row.insert(QStringLiteral("name"), name);
        row.insert(QStringLiteral("amount"), round3(current));
        ctx.backend->insertRow(QStringLiteral("customer_due"), row);
    } else {
        // The memo's due already holds the previous due (payable = sub total - discount + previous due), so
        // the memo's due is the customer's whole due from now on.
        QJsonObject values { { QStringLiteral("amount"), round3(current) } };
        if (!name.isEmpty())
            values.insert(QStringLiteral("name"), name);
        ctx.backend->updateRows(QStringLiteral("customer_due"), person, values);
    }

    const QJsonObject entry { { QStringLiteral("date"), when },
                              { QStringLiteral("action"), QStringLiteral("sell") },
                              { QStringLiteral("record"), text(args, "p_record_text") },
                              { QStringLiteral("perform"), text(args, "p_perform_by") } };
    const QJsonObject record { { uidKey, ctx.uid },
                               { QStringLiteral("customer"), QStringLiteral("record") },
                               { QStringLiteral("mobile"), mobile } };
    const QJsonArray records = ctx.backend->rows(QStringLiteral("customer_due"), record);
    effect.insert(QStringLiteral("record_before"), records.isEmpty() ? QJsonValue() : records.first());
    if (records.isEmpty()) {
        QJsonObject row = record;
        row.insert(QStringLiteral("name"), name);
        row.insert(QStringLiteral("amount"), round3(current));
        row.insert(QStringLiteral("buy_hist"), QJsonArray { entry });
        ctx.backend->insertRow(QStringLiteral("customer_due"), row);
    } else {
        QJsonArray history = records.first().toObject().value(QStringLiteral("buy_hist")).toArray();
        history.append(entry);
        QJsonObject values { { QStringLiteral("amount"), round3(current) }, { QStringLiteral("buy_hist"), history } };
        if (!name.isEmpty())
            values.insert(QStringLiteral("name"), name);
        ctx.backend->updateRows(QStringLiteral("customer_due"), record, values);
    }

    // Due sales and dues collected: the change of the customer's due made by this memo.
    const QDate day = dayOf(when);
    const double change = round3(current - previous);
    addDueChange(ctx, day, change, 1);
    effect.insert(QStringLiteral("day"), day.toString(Qt::ISODate));
    effect.insert(QStringLiteral("change"), change);
    return QJsonObject { { QStringLiteral("status"), QStringLiteral("ok") },
                         { QStringLiteral("mobile"), mobile },
                         { QStringLiteral("amount"), round3(current) } };
}

/// Puts a customer's two due rows back as they were before the memo's record.
void revertCustomerDueRecord(CallContext& ctx, const QJsonObject& args, const QJsonObject& effect)
{
    const QString mobile = text(args, "p_mobile").trimmed();
    for (const auto& [kind, before] : { std::pair { QStringLiteral("person"), QStringLiteral("person_before") },
                                        std::pair { QStringLiteral("record"), QStringLiteral("record_before") } }) {
        const QJsonObject match { { QStringLiteral("uid"), ctx.uid },
                                  { QStringLiteral("customer"), kind },
                                  { QStringLiteral("mobile"), mobile } };
        const QJsonValue old = effect.value(before);
        if (!old.isObject()) {
            ctx.store->deleteRows(QStringLiteral("customer_due"), match);
            continue;
        }
        const QJsonObject row = old.toObject();
        QJsonObject values { { QStringLiteral("amount"), row.value(QStringLiteral("amount")) },
                             { QStringLiteral("name"), row.value(QStringLiteral("name")) } };
        if (kind == QLatin1String("record"))
            values.insert(QStringLiteral("buy_hist"), row.value(QStringLiteral("buy_hist")));
        ctx.backend->updateRows(QStringLiteral("customer_due"), match, values);
    }
    addDueChange(ctx, dayOf(effect.value(QStringLiteral("day")).toString()),
                 effect.value(QStringLiteral("change")).toDouble(), -1);
}

QJsonValue incrementPaymentMethod(CallContext& ctx, const QJsonObject& args, QJsonObject& effect)
{
    requireAccount(ctx);
    const QString methodKey = text(args, "p_method_key").trimmed();
    if (methodKey.isEmpty())
        throw Fault(400, QStringLiteral("Payment method is required."));
    const double add = numericArgOrZeroIfBlank(args, "p_amount");
    const QJsonObject match { { QStringLiteral("uid"), ctx.uid }, { QStringLiteral("method_key"), methodKey } };
    const QJsonArray found = ctx.backend->rows(QStringLiteral("client_payment_method"), match);
    QJsonObject row;
    if (found.isEmpty()) {
        // The counter creates the cash row before it books; any other key must have been added by the owner.
        if (methodKey != QLatin1String("cash"))
            throw Fault(400, QStringLiteral("Payment method not found: %1").arg(methodKey));
        QJsonObject fresh = match;
        fresh.insert(QStringLiteral("method_name"), QStringLiteral("Cash"));
        fresh.insert(QStringLiteral("amount"), round3(add));
        fresh.insert(QStringLiteral("count"), 1);
        row = ctx.backend->insertRow(QStringLiteral("client_payment_method"), fresh);
    } else {
        const QJsonObject current = found.first().toObject();
        ctx.backend->updateRows(
            QStringLiteral("client_payment_method"), match,
            { { QStringLiteral("amount"), round3(current.value(QStringLiteral("amount")).toDouble() + add) },
              { QStringLiteral("count"), current.value(QStringLiteral("count")).toDouble() + 1 } });
        row = ctx.backend->rows(QStringLiteral("client_payment_method"), match).first().toObject();
    }
    effect.insert(QStringLiteral("method_key"), methodKey);
    effect.insert(QStringLiteral("amount"), add);
    return QJsonObject { { QStringLiteral("status"), QStringLiteral("ok") },
                         { QStringLiteral("method_key"), methodKey },
                         { QStringLiteral("amount"), row.value(QStringLiteral("amount")) },
                         { QStringLiteral("count"), row.value(QStringLiteral("count")) } };
}

void revertPaymentMethod(CallContext& ctx, const QJsonObject&, const QJsonObject& effect)
{
    const QJsonObject match { { QStringLiteral("uid"), ctx.uid },
                              { QStringLiteral("method_key"), effect.value(QStringLiteral("method_key")) } };
    const QJsonArray found = ctx.backend->rows(QStringLiteral("client_payment_method"), match);
    if (found.isEmpty())
        return;
    const QJsonObject current = found.first().toObject();
    ctx.backend->updateRows(QStringLiteral("client_payment_method"), match,
                            { { QStringLiteral("amount"),
                                round3(current.value(QStringLiteral("amount")).toDouble()
                                       - effect.value(QStringLiteral("amount")).toDouble()) },
                              { QStringLiteral("count"), current.value(QStringLiteral("count")).toDouble() - 1 } });
}

/// Registers a money step that applies once per idempotency key and can be reverted by it.
void registerKeyed(LocalBackend& backend, const QString& name, const AppliedKeys::Step& step,
                   AppliedKeys::Revert revert)
{
    backend.registerRpc(name, [name, step](CallContext& ctx, const QJsonObject& args) {
        return AppliedKeys::runOnce(ctx, args, name, step);
    });
    AppliedKeys::registerRevert(name, std::move(revert));
}

} // namespace

void registerCheckoutProcedures(LocalBackend& backend)
{
    registerKeyed(backend, QStringLiteral("save_sell_history_and_memo"), &saveSellHistoryAndMemo,
                  &revertSellHistoryAndMemo);
    registerKeyed(backend, QStringLiteral("apply_company_itemdaymonthlfst_amount_updates"), &applyItemAmountUpdates,
                  &revertItemAmountUpdates);
    registerKeyed(backend, QStringLiteral("save_customer_due_record"), &saveCustomerDueRecord,
                  &revertCustomerDueRecord);
    registerKeyed(backend, QStringLiteral("increment_client_payment_method"), &incrementPaymentMethod,
                  &revertPaymentMethod);
    backend.registerRpc(QStringLiteral("revert_checkout_step"), &AppliedKeys::revertStep);
}

} // namespace localbackend
