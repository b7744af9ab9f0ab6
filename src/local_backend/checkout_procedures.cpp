#include "local_backend/checkout_procedures.h"
#include "local_backend/procedure_args.h"

#include "common/sales_return_rules.h"
#include "local_backend/applied_keys.h"
#include "local_backend/counter_rows.h"
#include "local_backend/customer_due_rows.h"
#include "local_backend/local_backend.h"
#include "local_backend/local_store.h"
#include "local_backend/open_sales.h"
#include "local_backend/sales_record_procedures.h"

#include <algorithm>
#include <tuple>

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <cmath>

namespace localbackend {

namespace {

const QString kSellHistory = QStringLiteral("sell_history");

/// The refusal of a figure that was right when the caller read it and has moved since: PostgREST answers a raised
/// SQLSTATE "PT409" with HTTP status 409, so a hosted project answers it as this server does.
constexpr const char* kStaleFigure = "PT409";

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

void requireCheckoutAccount(const CallContext& ctx)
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

/// Two amounts the client worked out with three-decimal rounding agree when they differ by less than that rounding
/// can make.
bool agrees(double sent, double expected)
{
    return std::abs(sent - expected) < 0.0015;
}

/// A line's number that is a quantity or a price: a number (blank is 0), within the shop bound, not below 0.
double lineAmount(const QJsonObject& item, const char* name)
{
    return notNegative(numericOrZeroIfBlank(item.value(key(name)), key(name)), name);
}

/// The memo's lines as the counter sends them: each an object naming its item, with a quantity above 0 once rounded
/// to three decimals (a line of no quantity sells nothing, and would let a due be booked on a memo of nothing), and
/// buy and MRP values not below 0. Refused (22023) naming the line otherwise.
QList<QJsonObject> memoLines(const QJsonArray& lines)
{
    QList<QJsonObject> out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QJsonValue v = lines.at(i);
        if (!v.isObject() || text(v.toObject(), "item_id").trimmed().isEmpty())
            throw Fault(400,
                        QStringLiteral("Line %1 is not a memo line: it must be an object with an item_id.").arg(i + 1),
                        QStringLiteral("22023"));
        const QJsonObject line = v.toObject();
        if (!(round3(lineAmount(line, "qty")) > 0))
            throw Fault(400,
                        QStringLiteral("Line %1: qty must be above 0 after rounding to three decimals.").arg(i + 1),
                        QStringLiteral("22023"));
        lineAmount(line, "bby");
        lineAmount(line, "bmp");
        out.append(line);
    }
    return out;
}

/// A line's charged amount: its MRP value less its share of the discount (value x discount / sub total), each
/// rounded to three decimals, as the counter spreads the discount.
double chargedOf(double mrpValue, double subTotal, double disc)
{
    if (!(subTotal > 0) || !(disc > 0))
        return mrpValue;
    return round3(mrpValue - round3(mrpValue * (disc / subTotal)));
}

/// `save_sell_history_and_memo`: every figure of the memo follows from its lines and the customer's rows, before
/// anything is stored. The memo id is not a return memo's (one ending in "r"). Each line names its item, sells a
/// quantity above 0, and is worth its quantity at the price its units were sold at (`OpenSales::settle`). The sub
/// total is the sum of the lines' MRP values; the discount is not below 0 nor above the sub total, and each line's
/// charged amount is its value less its share of the discount; the previous due is the customer's due as it stands
/// (0 without a mobile number); payable = sub total - discount + previous due, paid is at most payable, and
/// due = payable - paid. Each within the 0.0015 of three-decimal rounding; a figure that does not follow is refused
/// naming it (22023; a previous due the customer no longer owes is 409, as it moved since the memo read it).
QJsonValue saveSellHistoryAndMemo(CallContext& ctx, const QJsonObject& args, QJsonObject& effect)
{
    requireCheckoutAccount(ctx);
    const QString memoId = text(args, "p_memo_id").trimmed();
    if (memoId.isEmpty())
        throw Fault(400, QStringLiteral("Memo ID is required."));
    // Return memos end in "r": a sale saved under such an id would be listed, and settle dues, as a return.
    if (SalesReturnRules::isReturnMemoId(memoId))
        throw Fault(400,
                    QStringLiteral("Memo ID %1 is a return memo's: a sale's memo ID never ends in \"r\".").arg(memoId),
                    QStringLiteral("22023"));
    const QJsonArray sentLines = items(args);
    if (sentLines.isEmpty())
        throw Fault(400, QStringLiteral("No memo items to save."));
    const QList<QJsonObject> lines = memoLines(sentLines);

    // The same memo sent again (a retried save whose answer was lost) is a unique violation, which the counter
    // takes as "already saved", whatever has moved on the books since; other lines under a used memo id are a
    // different sale.
    const QJsonArray existing = ctx.backend->rows(
        kSellHistory, { { QStringLiteral("woner_uid"), ctx.uid }, { QStringLiteral("memo_id"), memoId } });
    if (!existing.isEmpty()) {
        QSet<QString> sent;
        for (const QJsonObject& line : lines)
            sent.insert(text(line, "history_id").trimmed());
        if (sent == historyIds(existing, "history_id"))
            throw Fault(409, QStringLiteral("duplicate key value violates unique constraint \"sell_history_memo_key\""),
                        QStringLiteral("23505"), QStringLiteral("Key (memo_id)=(%1) already exists.").arg(memoId));
        throw Fault(400, QStringLiteral("Memo ID %1 is already used by another sale.").arg(memoId));
    }

    // Everything is read and checked before the first row is written, so a refusal leaves nothing behind.
    const QDate day = bookingDay(args, "p_date_time", QStringLiteral("dd-MM-yyyy"));
    const double subTotal = notNegative(numericArgOrZeroIfBlank(args, "p_sub_total"), "p_sub_total");
    const double disc = notNegative(numericArgOrZeroIfBlank(args, "p_disc"), "p_disc");
    const double prevDue = notNegative(numericArgOrZeroIfBlank(args, "p_prev_due"), "p_prev_due");
    const double payable = notNegative(numericArgOrZeroIfBlank(args, "p_payable"), "p_payable");
    const double paid = notNegative(numericArgOrZeroIfBlank(args, "p_paid"), "p_paid");
    const double due = notNegative(numericArgOrZeroIfBlank(args, "p_due"), "p_due");
    const QString mobile = text(args, "p_mobile").trimmed();
    const auto figure = [](double v) { return QString::number(v, 'f', 3); };
    const auto refuse = [](const QString& message) { return Fault(400, message, QStringLiteral("22023")); };

    double linesTotal = 0;
    for (const QJsonObject& line : lines)
        linesTotal = round3(linesTotal + round3(lineAmount(line, "bmp")));
    if (!agrees(subTotal, linesTotal))
        throw refuse(QStringLiteral("p_sub_total %1 is not the sum of the lines' MRP values (%2).")
                         .arg(figure(subTotal), figure(linesTotal)));
    if (disc > subTotal + 0.0015)
        throw refuse(QStringLiteral("p_disc %1 is above the sub total %2.").arg(figure(disc), figure(subTotal)));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const double charged = numericOrZeroIfBlank(lines.at(i).value(QStringLiteral("csp")), QStringLiteral("csp"));
        const double expected = chargedOf(round3(lineAmount(lines.at(i), "bmp")), subTotal, disc);
        if (!agrees(charged, expected))
            throw refuse(QStringLiteral("Line %1: csp %2 is not its MRP value less its share of the discount (%3).")
                             .arg(i + 1)
                             .arg(figure(charged), figure(expected)));
    }
    if (!agrees(payable, round3(subTotal - disc + prevDue)))
        throw refuse(QStringLiteral("p_payable %1 is not sub total - discount + previous due (%2).")
                         .arg(figure(payable), figure(round3(subTotal - disc + prevDue))));
    if (paid > payable + 1e-9)
        throw refuse(QStringLiteral("p_paid %1 is above the payable %2.").arg(figure(paid), figure(payable)));
    if (!agrees(due, round3(payable - paid)))
        throw refuse(
            QStringLiteral("p_due %1 is not payable - paid (%2).").arg(figure(due), figure(round3(payable - paid))));
    if (mobile.isEmpty()) {
        if (!agrees(prevDue, 0))
            throw refuse(QStringLiteral("p_prev_due %1 without p_mobile: a previous due is the customer's, named by "
                                        "the mobile number.")
                             .arg(figure(prevDue)));
    } else if (const double owed = CustomerDueRows::dueOf(ctx, mobile); !agrees(prevDue, owed)) {
        // Collected or added elsewhere since the counter read it: the memo must show what the customer owes now.
        throw Fault(
            409,
            QStringLiteral("Previous due (p_prev_due) %1 is not what %2 owes now: %3. The customer's due changed "
                           "since the memo read it; check the memo and save again.")
                .arg(figure(prevDue), mobile, figure(owed)),
            QString::fromLatin1(kStaleFigure));
    }

    // A line's ids are stored as the stock and totals steps read them, trimmed: a return finds the line by its
    // trimmed ids, and a padded one would leave a line it can never take back, listed as an item of its own.
    QList<QJsonObject> rows;
    for (const QJsonObject& item : lines) {
        rows.append(QJsonObject {
            { QStringLiteral("woner_uid"), ctx.uid },
            { QStringLiteral("memo_id"), memoId },
            { QStringLiteral("item_id"), text(item, "item_id").trimmed() },
            { QStringLiteral("history_id"), text(item, "history_id").trimmed() },
            // A line is sold on its memo's day: a return takes it off the item's sales of that day, month and year.
            { QStringLiteral("sell_date"), day.toString(Qt::ISODate) },
            { QStringLiteral("history_date"), day.toString(Qt::ISODate) },
            { QStringLiteral("ans"), text(item, "name") },
            { QStringLiteral("company"), text(item, "company") },
            { QStringLiteral("date_time"), text(item, "date_time") },
            { QStringLiteral("aqn"), round3(lineAmount(item, "qty")) },
            { QStringLiteral("bby"), lineAmount(item, "bby") },
            { QStringLiteral("bmp"), lineAmount(item, "bmp") },
            { QStringLiteral("csp"), numericOrZeroIfBlank(item.value(QStringLiteral("csp")), QStringLiteral("csp")) },
            { QStringLiteral("snm"), text(item, "snm") },
            { QStringLiteral("adj_date"), text(args, "p_adj_date") },
            { QStringLiteral("sub_total"), subTotal },
            { QStringLiteral("disc"), disc },
            { QStringLiteral("prev_due"), prevDue },
            { QStringLiteral("payable"), payable },
            { QStringLiteral("paid"), paid },
            { QStringLiteral("due"), due },
            { QStringLiteral("mobile"), mobile },
            { QStringLiteral("customer_name"), text(args, "p_name").trimmed() },
        });
    }

    // The saved lines are sold for good: nothing of them can be given back through a line change any more. Lines
    // no sale took, or worth what their sale was not, are refused here, before anything is written.
    effect.insert(QStringLiteral("settled"), OpenSales::settle(ctx, sentLines));
    UncountedSales::addSaved(ctx, sentLines, 1);
    UncountedSales::addSavedMemo(ctx, memoId, sentLines);
    effect.insert(QStringLiteral("uncounted"), true);
    for (const QJsonObject& r : rows)
        ctx.backend->insertRow(kSellHistory, r);
    // A memo with a customer's mobile number counts one visited customer.
    const int visited = mobile.isEmpty() ? 0 : 1;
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
///
/// `apply_company_itemdaymonthlfst_amount_updates` counts only lines that sold something, so the list is not
/// empty and each line's quantity is above 0; buy and MRP totals (`p_byp`, `p_mrp`, a line's `bby` and `bmp`)
/// are not below 0 (22023), and a line that names its unit buy price `sfx` has `bby` = quantity x `sfx`. The
/// charged amounts (`p_csp`, a line's `csp`) are what was sold less the discount's share, which never passes the
/// sub total, so they are not below 0 either. The lines count against what saved memos of the account sold and no
/// totals counted yet (`counted`: taking back gives that back), each worth its quantity at a unit price its saved
/// lines were sold at, and `p_byp`, `p_mrp` and `p_csp` are the sums of the lines' values.
QJsonObject itemAmountUpdates(CallContext& ctx, const QJsonObject& args, const QDate& day, int sign,
                              QJsonArray& dayRows, bool counted, QJsonObject& booked)
{
    requireCheckoutAccount(ctx);
    const QJsonArray lines = items(args);
    if (lines.isEmpty())
        throw Fault(400, QStringLiteral("No memo items to count."));
    const double byp = sign * notNegative(numericArgOrZeroIfBlank(args, "p_byp"), "p_byp");
    const double mrp = sign * notNegative(numericArgOrZeroIfBlank(args, "p_mrp"), "p_mrp");
    const double csp = sign * notNegative(numericArgOrZeroIfBlank(args, "p_csp"), "p_csp");
    const QString dayText = day.toString(QStringLiteral("yyyy-MM-dd"));

    QList<QJsonObject> sales;
    double quantity = 0;
    for (const QJsonValue& v : lines) {
        const QJsonObject item = v.toObject();
        const QString itemId = text(item, "item_id").trimmed();
        if (itemId.isEmpty())
            throw Fault(400, QStringLiteral("item_id is required for every item."));
        // Stock and the memo keep three decimals: the line is checked, and counted, at the quantity the memo's save
        // took, and one that rounds to 0 is refused as the save refuses it (it would count values for nothing sold).
        const double qty = round3(lineAmount(item, "qty"));
        if (!(qty > 0))
            throw Fault(
                400,
                QStringLiteral("Line %1: qty must be above 0 after rounding to three decimals.").arg(sales.size() + 1),
                QStringLiteral("22023"));
        const double bby = lineAmount(item, "bby");
        const QJsonValue unitBuy = item.value(QStringLiteral("sfx"));
        if (!unitBuy.isUndefined() && !unitBuy.isNull() && !agrees(bby, round3(qty * lineAmount(item, "sfx"))))
            throw Fault(400, QStringLiteral("bby must be qty x sfx for item %1.").arg(itemId), QStringLiteral("22023"));
        const QJsonObject sale {
            { QStringLiteral("item_id"), itemId },
            { QStringLiteral("ans"), text(item, "name") },
            { QStringLiteral("company"), text(item, "company_name") },
            { QStringLiteral("qty"), sign * qty },
            { QStringLiteral("bby"), sign * bby },
            { QStringLiteral("bmp"), sign * lineAmount(item, "bmp") },
            { QStringLiteral("csp"), sign * lineAmount(item, "csp") },
        };
        quantity += sale.value(QStringLiteral("qty")).toDouble();
        sales.append(sale);
    }

    // The buy and MRP totals the counters grow by are the sums of the lines' values, rounded once: each line is its
    // quantity at a price, so the totals sent only have to agree with those sums, and the rounding each line's value
    // may carry never reaches the counters however many lines there are. The charged total is the memo's sub total
    // less its discount, whose share each line carries rounded on its own: it is taken as sent once it agrees with
    // the lines. Taking back gives back exactly what was booked (steps booked before the booked figures were kept
    // took the totals sent).
    double counterByp = byp;
    double counterMrp = mrp;
    double counterCsp = csp;
    if (sign > 0) {
        const double slack = 0.001 * double(sales.size()) + 0.0015;
        for (const auto& [name, total, column, counter] :
             { std::tuple { "p_byp", byp, "bby", &counterByp }, std::tuple { "p_mrp", mrp, "bmp", &counterMrp },
               std::tuple { "p_csp", csp, "csp", static_cast<double*>(nullptr) } }) {
            double lines = 0;
            for (const QJsonObject& sale : sales)
                lines += sale.value(QLatin1String(column)).toDouble();
            if (std::abs(total - lines) > slack)
                throw Fault(400,
                            QStringLiteral("%1 %2 is not the sum of the lines' %3 values (%4).")
                                .arg(QLatin1String(name), QString::number(total, 'f', 3), QLatin1String(column),
                                     QString::number(lines, 'f', 3)),
                            QStringLiteral("22023"));
            if (counter)
                *counter = round3(lines);
        }
        booked = { { QStringLiteral("byp"), counterByp },
                   { QStringLiteral("mrp"), counterMrp },
                   { QStringLiteral("csp"), counterCsp } };
    } else if (!booked.isEmpty()) {
        counterByp = -booked.value(QStringLiteral("byp")).toDouble();
        counterMrp = -booked.value(QStringLiteral("mrp")).toDouble();
        counterCsp = -booked.value(QStringLiteral("csp")).toDouble();
    }
    if (sign > 0 || counted)
        UncountedSales::count(ctx, lines, sign);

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
    addToAllPeriods(ctx, day, QStringLiteral("charta"),
                    { { QStringLiteral("cnta"), counterByp },
                      { QStringLiteral("cntb"), counterMrp },
                      { QStringLiteral("cntc"), counterCsp } });
    if (quantity != 0)
        addToAllPeriods(ctx, day, QStringLiteral("sell_items"), { { QStringLiteral("cnta"), quantity } });
    return QJsonObject { { QStringLiteral("status"), QStringLiteral("ok") },
                         { QStringLiteral("items"), int(sales.size()) } };
}

QJsonValue applyItemAmountUpdates(CallContext& ctx, const QJsonObject& args, QJsonObject& effect)
{
    QJsonArray dayRows;
    const QDate day = bookingDay(args, "p_today");
    QJsonObject booked;
    const QJsonObject answer = itemAmountUpdates(ctx, args, day, 1, dayRows, true, booked);
    effect.insert(QStringLiteral("booked"), booked);
    effect.insert(QStringLiteral("counted_memo"), UncountedSales::countMemo(ctx, items(args)));
    effect.insert(QStringLiteral("day_rows"), dayRows);
    effect.insert(QStringLiteral("day"), day.toString(Qt::ISODate));
    effect.insert(QStringLiteral("counted"), true);
    return answer;
}

void revertItemAmountUpdates(CallContext& ctx, const QJsonObject& args, const QJsonObject& effect)
{
    QJsonArray dayRows = effect.value(QStringLiteral("day_rows")).toArray();
    // Steps recorded before their effect named the day were booked on the day they sent; totals applied before the
    // server kept what is uncounted took nothing from there.
    const QString day = effect.value(QStringLiteral("day")).toString(text(args, "p_today"));
    QJsonObject booked = effect.value(QStringLiteral("booked")).toObject();
    itemAmountUpdates(ctx, args, dayOf(day), -1, dayRows, effect.value(QStringLiteral("counted")).toBool(), booked);
    UncountedSales::uncountMemo(ctx, effect.value(QStringLiteral("counted_memo")).toString());
}

void revertSellHistoryAndMemo(CallContext& ctx, const QJsonObject& args, const QJsonObject& effect)
{
    const QString memoId = text(args, "p_memo_id").trimmed();
    // A return of the memo has given its stock back already: opening its lines again would let a line change
    // give the same units back a second time.
    if (!ctx.store
             ->select(
                 kSellHistory,
                 { { QStringLiteral("woner_uid"), ctx.uid }, { QStringLiteral("memo_id"), memoId + QLatin1Char('r') } })
             .isEmpty())
        throw Fault(409, QStringLiteral("Memo %1 has a return: its save cannot be taken back.").arg(memoId),
                    QStringLiteral("23503"));
    // Nor while the customer's due still holds the memo's due record: the customer would owe a memo that no longer
    // exists, and no later record could name it again. Its record is taken back first.
    const QString mobile = text(args, "p_mobile").trimmed();
    if (!mobile.isEmpty()) {
        for (const QJsonValue& e : CustomerDueRows::entriesOfMemo(ctx, mobile, memoId))
            if (e.toObject().value(QStringLiteral("action")).toString() == QLatin1String("sell")
                && e.toObject().value(QStringLiteral("memo_id")).toString() == memoId)
                throw Fault(409, QStringLiteral("Memo %1 has a due record: its save cannot be taken back.").arg(memoId),
                            QStringLiteral("23503"));
    }
    // Nor once the totals have counted it: they would count a memo that no longer exists.
    UncountedSales::takeBackSavedMemo(ctx, memoId);
    for (const QJsonValue& v : items(args))
        ctx.store->deleteRows(kSellHistory,
                              { { QStringLiteral("woner_uid"), ctx.uid },
                                { QStringLiteral("memo_id"), memoId },
                                { QStringLiteral("history_id"), text(v.toObject(), "history_id").trimmed() } });
    // A save applied before the server kept what is uncounted added nothing there.
    if (effect.value(QStringLiteral("uncounted")).toBool())
        UncountedSales::addSaved(ctx, items(args), -1);
    OpenSales::reopen(ctx, effect.value(QStringLiteral("settled")).toArray());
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

/// The saved memo a sale's due record belongs to: a memo of the caller sold to `mobile` whose previous due and due
/// as it was saved (payable - paid) are the record's, and that no earlier record names yet; the oldest such memo.
/// Empty when there is none.
QString memoOfDueRecord(CallContext& ctx, const QString& mobile, double previous, double current)
{
    // Whether the customer's history holds the memo's due record already; only the entries naming it are read.
    const auto recorded = [&](const QString& memoId) {
        for (const QJsonValue& v : CustomerDueRows::entriesOfMemo(ctx, mobile, memoId)) {
            const QJsonObject e = v.toObject();
            if (e.value(QStringLiteral("action")).toString() == QLatin1String("sell")
                && e.value(QStringLiteral("memo_id")).toString() == memoId)
                return true;
        }
        return false;
    };
    const QList<QVariantMap> memos = ctx.store->db().query(
        QStringLiteral("SELECT memo_id FROM sell_history WHERE woner_uid = ?1 AND trim(COALESCE(mobile, '')) = ?2 "
                       "AND abs(prev_due - ?3) < 0.0015 AND abs(payable - paid - ?4) < 0.0015 "
                       "AND lower(substr(trim(COALESCE(memo_id, '')), -1)) <> 'r' "
                       "GROUP BY memo_id ORDER BY MIN(id)"),
        { ctx.uid, mobile, previous, current });
    for (const QVariantMap& m : memos) {
        const QString memoId = m.value(QStringLiteral("memo_id")).toString();
        if (!recorded(memoId))
            return memoId;
    }
    return {};
}

/// `save_customer_due_record`: the customer's due after a memo. `p_previous_due` and `p_current_due` are dues, so
/// neither goes below 0 (22023). The record belongs to a saved memo of the caller sold to that mobile with that
/// previous due and due, which no earlier record took (404 otherwise: a record cannot be made up); its history
/// entry names the memo. The memo changes the customer's due by `p_current_due` - `p_previous_due`; that change is
/// applied to the due as it stands on the server (never below 0), so a due collected or added elsewhere since the
/// memo read it is kept, not overwritten. A customer without a row starts at `p_current_due`. What the customer's
/// due actually changed by counts as sold on credit or collected.
QJsonValue saveCustomerDueRecord(CallContext& ctx, const QJsonObject& args, QJsonObject& effect)
{
    requireCheckoutAccount(ctx);
    const QString mobile = text(args, "p_mobile").trimmed();
    if (mobile.isEmpty())
        throw Fault(400, QStringLiteral("Mobile number is required."));
    const QDate day = bookingDay(args, "p_record_date_time");
    const QString name = text(args, "p_customer_name").trimmed();
    const double previous = round3(notNegative(numericArgOrZeroIfBlank(args, "p_previous_due"), "p_previous_due"));
    const double current = round3(notNegative(numericArgOrZeroIfBlank(args, "p_current_due"), "p_current_due"));
    const QString when = text(args, "p_record_date_time");
    const QJsonObject record = CustomerDueRows::match(ctx.uid, QStringLiteral("record"), mobile);
    // The record row's amount, without its history: the record adds its entry and reads no other.
    const std::optional<double> recordAmount = CustomerDueRows::recordAmount(ctx, mobile);
    const QString memoId = memoOfDueRecord(ctx, mobile, previous, current);
    if (memoId.isEmpty())
        throw Fault(404,
                    QStringLiteral("No saved memo of %1 with previous due %2 and due %3 is waiting for its due record.")
                        .arg(mobile, QString::number(previous, 'f', 2), QString::number(current, 'f', 2)));

    const QJsonObject person = CustomerDueRows::match(ctx.uid, QStringLiteral("person"), mobile);
    const QJsonArray persons = ctx.backend->rows(QStringLiteral("customer_due"), person);
    const double personBefore
        = persons.isEmpty() ? 0.0 : persons.first().toObject().value(QStringLiteral("amount")).toDouble();
    const double change = round3(current - previous);
    const auto changed = [&](double before) { return std::max(0.0, round3(before + change)); };
    const double personAfter = persons.isEmpty() ? current : changed(personBefore);
    if (persons.isEmpty()) {
        QJsonObject row = person;
        row.insert(QStringLiteral("name"), name);
        row.insert(QStringLiteral("amount"), personAfter);
        ctx.backend->insertRow(QStringLiteral("customer_due"), row);
    } else {
        QJsonObject values { { QStringLiteral("amount"), personAfter } };
        if (!name.isEmpty())
            values.insert(QStringLiteral("name"), name);
        ctx.backend->updateRows(QStringLiteral("customer_due"), person, values);
    }

    const QJsonObject entry { { QStringLiteral("date"), when },
                              { QStringLiteral("action"), QStringLiteral("sell") },
                              { QStringLiteral("record"), text(args, "p_record_text") },
                              { QStringLiteral("perform"), text(args, "p_perform_by") },
                              { QStringLiteral("memo_id"), memoId } };
    const double recordBefore = recordAmount.value_or(0.0);
    const double recordAfter = recordAmount ? changed(recordBefore) : current;
    if (!recordAmount) {
        QJsonObject row = record;
        row.insert(QStringLiteral("name"), name);
        row.insert(QStringLiteral("amount"), recordAfter);
        ctx.backend->insertRow(QStringLiteral("customer_due"), row);
    } else {
        QJsonObject values { { QStringLiteral("amount"), recordAfter } };
        if (!name.isEmpty())
            values.insert(QStringLiteral("name"), name);
        ctx.backend->updateRows(QStringLiteral("customer_due"), record, values);
    }
    CustomerDueRows::appendEntry(ctx, mobile, entry);

    // Due sales and dues collected: what the customer's due actually changed by, not what the memo claimed.
    const double applied = round3(personAfter - personBefore);
    addDueChange(ctx, day, applied, 1);
    effect.insert(QLatin1String(CustomerDueRows::kPersonChange), round3(personAfter - personBefore));
    effect.insert(QLatin1String(CustomerDueRows::kPersonCreated), persons.isEmpty());
    effect.insert(QLatin1String(CustomerDueRows::kRecordChange), round3(recordAfter - recordBefore));
    effect.insert(QLatin1String(CustomerDueRows::kRecordCreated), !recordAmount.has_value());
    effect.insert(QLatin1String(CustomerDueRows::kEntry), entry);
    effect.insert(QStringLiteral("day"), day.toString(Qt::ISODate));
    effect.insert(QStringLiteral("change"), applied);
    return QJsonObject { { QStringLiteral("status"), QStringLiteral("ok") },
                         { QStringLiteral("mobile"), mobile },
                         { QStringLiteral("amount"), personAfter } };
}

/// Takes the memo's record back from the customer's rows as they stand, so dues collected or added since stay.
void revertCustomerDueRecord(CallContext& ctx, const QJsonObject& args, const QJsonObject& effect)
{
    // A return of the memo has settled the due this record put on the customer: taking it back would let the
    // customer off that due a second time.
    const QString memoId
        = effect.value(QLatin1String(CustomerDueRows::kEntry)).toObject().value(QStringLiteral("memo_id")).toString();
    if (!memoId.isEmpty() && returnCollectedDueOf(ctx, memoId))
        throw Fault(
            409,
            QStringLiteral("A return of memo %1 settled its due: its due record cannot be taken back.").arg(memoId),
            QStringLiteral("23503"));
    CustomerDueRows::takeBack(ctx, text(args, "p_mobile").trimmed(), effect);
    addDueChange(ctx, dayOf(effect.value(QStringLiteral("day")).toString()),
                 effect.value(QStringLiteral("change")).toDouble(), -1);
}

/// `increment_client_payment_method`: `p_amount` is a booking and carries its sign (money in positive, money out
/// negative); a missing, blank or zero amount books nothing and is refused, so every booking counts once. Only the
/// built-in "cash" row is made here; any other key must be one of the account's methods.
QJsonValue incrementPaymentMethod(CallContext& ctx, const QJsonObject& args, QJsonObject& effect)
{
    requireCheckoutAccount(ctx);
    const QString methodKey = text(args, "p_method_key").trimmed();
    if (methodKey.isEmpty())
        throw Fault(400, QStringLiteral("Payment method is required."));
    const double add = round3(numericArg(args, "p_amount"));
    if (add == 0)
        throw Fault(400, QStringLiteral("Amount must not be 0."));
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
        const double total = withinShopBound(round3(current.value(QStringLiteral("amount")).toDouble() + add),
                                             QStringLiteral("amount"));
        ctx.backend->updateRows(QStringLiteral("client_payment_method"), match,
                                { { QStringLiteral("amount"), total },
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
