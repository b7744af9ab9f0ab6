/*
 * Works out a sales return from an Entry (the memo, its sold lines, the typed return quantities,
 * what came back before, the known dues and the typed refund) and turns the result into the
 * arguments of the server calls. compute is the centre: it needs returnedBefore and, when known,
 * dueLeftByReturns filled into the Entry first, and its Figures then feed transactionArgs and
 * dueRecordArgs. memoAfterReturns uses the same return rows to show a memo as it stands after
 * earlier returns, with lines shrunk or dropped and totals taken from the newest row.
 */
#include "sales_records/return_figures.h"

#include "common/sales_return_rules.h"
#include "shared/amounts.h"

#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

// A sale amount as list text after cleanSale; only the due record text uses it.
QString money(double v)
{
    return Amounts::listAmount(Amounts::cleanSale(v));
}

} // namespace

// Every id and amount read from a return row goes through MemoFigure, so a missing or odd value
// yields its finite value and not a parse failure.
double ReturnFigures::number(const QVariant& value)
{
    return MemoFigure::of(value).finiteValue();
}

// Only a positive, finite number counts: " 2.5 " gives 2.5, while blank, "-2", "abc" or "inf" give
// 0.
double ReturnFigures::quantity(const QString& text)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(d) && d > 0 ? d : 0;
}

// What is still returnable of a line, never below zero; an index past returnedBefore counts as
// nothing returned. Sold 5, returned 2 before: 3 left.
double ReturnFigures::left(const Entry& entry, int index)
{
    const double sold = entry.lines.value(index).qty.finiteValue();
    return std::max(0.0, Amounts::cleanSale(sold - entry.returnedBefore.value(index)));
}

// An index outside either list returns nothing.
double ReturnFigures::returnQuantity(const Entry& entry, int index)
{
    if (index < 0 || index >= entry.quantities.size() || index >= entry.lines.size())
        return 0;
    // Stock keeps three decimals: the server returns the quantity so rounded.
    const double typed = Amounts::cleanSale(quantity(entry.quantities.at(index)));
    const double sold = entry.lines.at(index).qty.finiteValue();
    // No more comes back than is left of the line.
    return sold > 0 ? std::min(typed, left(entry, index)) : typed;
}

// A line typed into but sold with no positive quantity is never counted as returned.
bool ReturnFigures::isReturned(const Entry& entry, int index)
{
    return entry.lines.value(index).qty.finiteValue() > 0 && returnQuantity(entry, index) > 0;
}

// The due still left after earlier returns wins over the memo's own due, and the customer's due
// caps it when known. dueLeft 300 and customerDue 200 give 200; a negative or non-finite result
// gives 0.
double ReturnFigures::due(const Entry& entry)
{
    double d = entry.dueLeft ? *entry.dueLeft : entry.memo.currentDue;
    if (entry.customerDue)
        d = std::min(d, *entry.customerDue);
    return std::isfinite(d) ? std::max(d, 0.0) : 0;
}

// The due of the row with the highest id; rows with an equal id keep the first one, and an empty
// array gives nothing.
std::optional<double> ReturnFigures::dueLeftByReturns(const QJsonArray& returnRows)
{
    std::optional<double> latestId;
    std::optional<double> left;
    for (const QJsonValue& v : returnRows) {
        const QJsonObject row = v.toObject();
        const double id = number(row.value(QStringLiteral("id")).toVariant());
        if (!latestId || id > *latestId) {
            latestId = id;
            left = number(row.value(QStringLiteral("due")).toVariant());
        }
    }
    return left;
}

// Sums each row's "aqn" by the part of its history id before the last "/r"; an id with no "/r", or
// one starting with it, is skipped. "H12/r1" with 1 and "H12/r2" with 2 give H12 = 3. The result
// holds one entry per line, in line order.
QList<double> ReturnFigures::returnedBefore(const QList<SavedMemoItem>& lines, const QJsonArray& returnRows)
{
    QHash<QString, double> returned; // by the sold line's history id
    for (const QJsonValue& v : returnRows) {
        const QJsonObject row = v.toObject();
        const QString history = row.value(QStringLiteral("history_id")).toString();
        const qsizetype mark = history.lastIndexOf(QStringLiteral("/r"));
        if (mark > 0)
            returned[history.left(mark)] += number(row.value(QStringLiteral("aqn")).toVariant());
    }
    QList<double> out;
    for (const SavedMemoItem& line : lines) {
        // The server knows a line by the id it was returned under; a downloaded line may hold it in another field.
        double back = 0;
        // The first non-blank id found in the sums decides, looked up in this order.
        for (const QString& id : { line.finalHistoryId, line.historyId, line.itemId }) {
            if (!id.trimmed().isEmpty() && returned.contains(id.trimmed())) {
                back = returned.value(id.trimmed());
                break;
            }
        }
        out << back;
    }
    return out;
}

// A line with nothing returned or no sold quantity comes back unchanged, and a fully returned one
// comes back as nothing.
std::optional<SavedMemoItem> ReturnFigures::lineLeft(const SavedMemoItem& line, double returned)
{
    const double qty = line.qty.finiteValue();
    if (returned <= 0 || qty <= 0)
        return line;
    const double left = Amounts::cleanSale(qty - returned);
    if (left <= 0)
        return std::nullopt;
    // Each money figure that is present is scaled to what is left: qty 4, 1 returned and tp 100
    // give qty 3 and tp 75.
    const double share = left / qty;
    SavedMemoItem l = line;
    l.qty = MemoFigure::real(left);
    for (MemoFigure* figure : { &l.tp, &l.disc, &l.greenTp, &l.bby, &l.bmp, &l.csp }) {
        if (figure->isPresent())
            *figure = MemoFigure::real(Amounts::cleanSale(figure->finiteValue() * share));
    }
    return l;
}

// With no return rows the memo is returned as is; otherwise its totals are taken from the newest
// row (highest id).
SavedMemo ReturnFigures::memoAfterReturns(const SavedMemo& memo, const QJsonArray& returnRows)
{
    if (returnRows.isEmpty())
        return memo;
    std::optional<double> latestId;
    QJsonObject latest;
    for (const QJsonValue& v : returnRows) {
        const QJsonObject row = v.toObject();
        const double id = number(row.value(QStringLiteral("id")).toVariant());
        if (!latestId || id > *latestId) {
            latestId = id;
            latest = row;
        }
    }
    SavedMemo after = memo;
    after.items.clear();
    const QList<double> returned = returnedBefore(memo.items, returnRows);
    for (int i = 0; i < memo.items.size(); ++i) {
        if (const std::optional<SavedMemoItem> l = lineLeft(memo.items.at(i), returned.at(i)))
            after.items << *l;
    }
    const auto figure = [&](const char* name) { return number(latest.value(QLatin1String(name)).toVariant()); };
    // The due is held between 0 and the payable, and the payable keeps the rest as paid: payable
    // 500 and due 700 give due 500 and paid 0.
    const double payable = std::max(0.0, figure("payable"));
    // The due is the server's truth; what the payable keeps beyond it was paid.
    const double due = std::clamp(figure("due"), 0.0, payable);
    after.totalPrice = MemoFigure::real(figure("sub_total"));
    after.discount = MemoFigure::real(figure("disc"));
    after.payable = MemoFigure::real(payable);
    after.currentDue = MemoFigure::real(due);
    after.paid = MemoFigure::real(Amounts::cleanSale(payable - due));
    // Counts only the lines still left after returns.
    after.itemCount = MemoFigure::real(double(after.items.size()));
    return after;
}

double ReturnFigures::returnPrice(const Entry& entry)
{
    double r = 0;
    for (int i = 0; i < entry.lines.size(); ++i) {
        if (!isReturned(entry, i))
            continue;
        const SavedMemoItem& line = entry.lines.at(i);
        // Each returned line is priced by SalesReturnRules::linePrice from its csp, sold quantity,
        // earlier returns and this return's quantity.
        r += SalesReturnRules::linePrice(line.csp.finiteValue(), line.qty.finiteValue(), entry.returnedBefore.value(i),
                                         returnQuantity(entry, i));
    }
    return Amounts::cleanSale(r);
}

double ReturnFigures::refundable(double returnPrice, double due)
{
    // A refund is possible only when the return price covers the due: 500 against a due of 200
    // gives 300, while 150 against 200 gives 0.
    return returnPrice > 0 && returnPrice >= due ? returnPrice - due : 0;
}

double ReturnFigures::newDue(double returnPrice, double due, double refunded)
{
    // When the return covers the due, only a refund above the refundable becomes new due. 500 /
    // 200 / 100 refunded gives 0. Otherwise the uncovered due stays, plus any refund: 150 / 200 /
    // 0 gives 50.
    const double nd = returnPrice >= due ? refunded - refundable(returnPrice, due) : due - returnPrice + refunded;
    return std::max(nd, 0.0);
}

// The steps depend on their order: newDue, dueCollect and finalReturnPrice all need the return
// price, due and refundable worked out before them.
ReturnFigures::Figures ReturnFigures::compute(const Entry& entry)
{
    Figures f;
    f.returnPrice = returnPrice(entry);
    f.currentDue = due(entry);
    f.refundable = refundable(f.returnPrice, f.currentDue);
    f.refunded = entry.refunded;
    for (int i = 0; i < entry.lines.size(); ++i)
        f.returnedCount += isReturned(entry, i) ? 1 : 0;
    f.newDue = newDue(f.returnPrice, f.currentDue, f.refunded);
    // The shop keeps money when less was refunded than refundable, and then the whole due counts
    // as collected. Return 500, due 200, refunded 100: refundable 300, due collect 200, final
    // return price 300. With 150 / 200 / 0: new due 50, due collect 150, final return price 150.
    const bool keptInShop = f.refundable > f.refunded;
    f.dueCollect = std::max(keptInShop ? f.currentDue : f.currentDue - f.newDue, 0.0);
    f.finalReturnPrice = keptInShop ? f.refunded + f.currentDue : f.returnPrice;

    // The refund as the line prices see it: the field's text while the refund was last reset to this F,
    // otherwise F itself (no line is lowered).
    double seen = f.refundable;
    if (entry.lastRefundable && *entry.lastRefundable == f.refundable) {
        bool ok = false;
        const double typed = entry.refundedText.trimmed().toDouble(&ok);
        seen = ok && std::isfinite(typed) ? typed : entry.refunded;
    }
    // The part of the refundable not refunded is taken evenly off the returned lines' prices:
    // refundable 300, seen 100 and 2 lines lower each by 100.
    const double lowerEach = f.refundable > seen && f.returnedCount >= 1 ? (f.refundable - seen) / f.returnedCount : 0;

    for (int i = 0; i < entry.lines.size(); ++i) {
        if (!isReturned(entry, i))
            continue;
        const SavedMemoItem& line = entry.lines.at(i);
        const double qty = line.qty.finiteValue();
        const double rq = returnQuantity(entry, i);
        // isReturned has already made sure qty is positive, so the division is defined; each
        // figure is split in proportion to the returned quantity.
        const auto share = [&](const MemoFigure& figure) { return figure.finiteValue() / qty * rq; };
        const QString date = line.sellDate.isEmpty() ? line.itemDate : line.sellDate;
        QJsonObject returned;
        returned.insert(QStringLiteral("final_item_id"), line.finalItemId.trimmed());
        returned.insert(QStringLiteral("final_history_id"), line.finalHistoryId.trimmed());
        returned.insert(QStringLiteral("name"), line.name);
        returned.insert(QStringLiteral("item_date"), date);
        returned.insert(QStringLiteral("company"), line.company.trimmed());
        returned.insert(QStringLiteral("nqty"), rq);
        returned.insert(QStringLiteral("nbby"), share(line.bby));
        returned.insert(QStringLiteral("nbmp"), share(line.bmp));
        returned.insert(QStringLiteral("fcsp"),
                        SalesReturnRules::linePrice(line.csp.finiteValue(), qty, entry.returnedBefore.value(i), rq)
                            - lowerEach);
        returned.insert(QStringLiteral("ndisc"), share(line.disc));
        f.returnedLines.append(returned);
        f.totalBuyPrice += share(line.bby);
        f.totalMrp += share(line.bmp);
        f.lineDiscount += share(line.disc);
        // The first returned line with a date gives the memo date sent to the server.
        if (f.memoDate.isEmpty())
            f.memoDate = date.trimmed();
    }
    return f;
}

// A snapshot of the memo's id, customer texts (trimmed) and amounts as finite numbers, which the
// return figures read instead of the SavedMemo.
ReturnFigures::Memo ReturnFigures::Memo::of(const SavedMemo& memo)
{
    Memo m;
    m.memoId = memo.id();
    m.customerMobile = memo.customerMobile.trimmed();
    m.customerName = memo.customerName.trimmed();
    m.totalPrice = memo.totalPrice.finiteValue();
    m.discount = memo.discount.finiteValue();
    m.payable = memo.payable.finiteValue();
    m.paid = memo.paid.finiteValue();
    m.currentDue = memo.currentDue.finiteValue();
    return m;
}

QJsonObject ReturnFigures::transactionArgs(const Entry& entry, const Figures& f, const QString& userName,
                                           const QDateTime& now)
{
    // The checks run in order, and the first one that fails throws its message as a Refusal before
    // any argument is built.
    const QString& id = entry.memo.memoId;
    if (id.isEmpty())
        throw Refusal("Memo ID not found.");
    if (f.returnedLines.isEmpty())
        throw Refusal("Please enter Return Qty for at least one item.");
    if (f.memoDate.isEmpty())
        throw Refusal("Memo date not found from item sell_date.");
    // The split dialog refuses a refund above the return price; a refund typed into the field is held to it here.
    if (Amounts::cleanSale(f.refunded) > Amounts::cleanSale(f.returnPrice))
        throw Refusal("Refunded amount cannot exceed the return price.");
    QJsonObject a;
    a.insert(QStringLiteral("p_memo_id"), id);
    a.insert(QStringLiteral("p_items"), f.returnedLines);
    a.insert(QStringLiteral("p_tnbby"), f.totalBuyPrice);
    a.insert(QStringLiteral("p_tnbmp"), f.totalMrp);
    a.insert(QStringLiteral("p_rf"), f.refundable);
    a.insert(QStringLiteral("p_rd"), f.refunded);
    // The memo's totals are each lowered by the final return price, so a refund the shop keeps
    // back is not taken off them.
    a.insert(QStringLiteral("p_uprice"), entry.memo.totalPrice - f.finalReturnPrice - f.lineDiscount);
    a.insert(QStringLiteral("p_udisc"), entry.memo.discount - f.lineDiscount);
    a.insert(QStringLiteral("p_upay"), entry.memo.payable - f.finalReturnPrice);
    a.insert(QStringLiteral("p_upaid"), entry.memo.paid - f.finalReturnPrice);
    a.insert(QStringLiteral("p_udue"), f.currentDue - f.dueCollect);
    a.insert(QStringLiteral("p_final_return_price"), f.finalReturnPrice);
    a.insert(QStringLiteral("p_ndisc"), f.lineDiscount);
    a.insert(QStringLiteral("p_due"), f.currentDue);
    a.insert(QStringLiteral("p_due_collect"), f.dueCollect);
    a.insert(QStringLiteral("p_new_due"), f.newDue);
    a.insert(QStringLiteral("p_username"), userName);
    a.insert(QStringLiteral("p_memo_date"), f.memoDate);
    a.insert(QStringLiteral("p_mobile"), entry.memo.customerMobile);
    a.insert(QStringLiteral("p_name"), entry.memo.customerName);
    a.insert(QStringLiteral("p_date_time"), now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    return a;
}

// One line per returned item: its record name, or "Item: Unknown" when blank, and its returned
// quantity; then the amounts from the Figures.
QString ReturnFigures::dueRecordText(const Entry& entry, const Figures& f)
{
    QString t;
    t += QStringLiteral("Sell Return - Due Collect\n");
    t += QStringLiteral("Memo ID: ") + entry.memo.memoId + QLatin1Char('\n');
    t += QLatin1Char('\n');
    t += QStringLiteral("Returned Items:\n");
    bool any = false;
    for (int i = 0; i < entry.lines.size(); ++i) {
        if (!isReturned(entry, i))
            continue;
        any = true;
        const QString& name = entry.lines.at(i).recordName;
        const QString qty = Amounts::listAmount(returnQuantity(entry, i));
        t += (name.isEmpty() ? QStringLiteral("Item: Unknown") : name) + QStringLiteral(" | Qty: ") + qty
            + QLatin1Char('\n');
    }
    if (!any)
        t += QStringLiteral("No returned item\n");
    t += QLatin1Char('\n');
    t += QStringLiteral("Return Price: ") + money(f.finalReturnPrice) + QLatin1Char('\n');
    t += QStringLiteral("Refundable: ") + money(f.refundable) + QLatin1Char('\n');
    t += QStringLiteral("Refunded: ") + money(f.refunded) + QLatin1Char('\n');
    t += QStringLiteral("New Due: ") + money(f.newDue) + QLatin1Char('\n');
    t += QStringLiteral("Due Collect: ") + money(f.dueCollect) + QLatin1Char('\n');
    return t;
}

// Both dues are sent after cleanSale. The C locale keeps the date digits and the AM/PM marker the
// same whatever the system locale is.
QJsonObject ReturnFigures::dueRecordArgs(const Entry& entry, const Figures& f, const QString& userName,
                                         const QDateTime& now)
{
    QJsonObject a;
    a.insert(QStringLiteral("p_mobile"), entry.memo.customerMobile);
    a.insert(QStringLiteral("p_customer_name"), entry.memo.customerName);
    a.insert(QStringLiteral("p_previous_due"), Amounts::cleanSale(f.currentDue));
    a.insert(QStringLiteral("p_current_due"), Amounts::cleanSale(f.newDue));
    a.insert(QStringLiteral("p_record_text"), dueRecordText(entry, f));
    a.insert(QStringLiteral("p_perform_by"), userName);
    a.insert(QStringLiteral("p_record_date_time"), QLocale::c().toString(now, QStringLiteral("yyyy-MM-dd / hh:mm AP")));
    return a;
}
