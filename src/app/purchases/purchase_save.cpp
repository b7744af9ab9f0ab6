/*
 * Builds and runs the resumable save of a purchase or purchase return. entryOf captures everything
 * the save sends before its first step: the procedure's parameters, the invoice, the money texts
 * and the invoice row. run replays that captured entry through purchaseSteps, which applies the
 * stock, books the payment split, reports the invoice, inserts the invoice row and empties the
 * list, in that order. PurchaseInvoice turns the invoice into the stored text and into JSON and
 * back, so a save finished later uses exactly what was captured.
 */
#include "purchases/purchase_save.h"

#include "core/log_categories.h"
#include "purchases/purchase_backend.h"
#include "purchases/purchase_lines.h"
#include "shared/amounts.h"

#include <QJsonArray>

#include <cmath>

const QString PurchaseSave::kKind = QStringLiteral("purchase");
const QString PurchaseSave::kReturnKind = QStringLiteral("purchase_return");
const QString PurchaseSave::kSubject = QStringLiteral("open-list");

// The kind names the operation, so purchases and returns each keep their own unfinished save.
QString PurchaseSave::kindOf(Flow flow)
{
    return flow == Flow::Return ? kReturnKind : kKind;
}

namespace {

// Blank money texts are stored as "0", so the invoice never shows an empty total.
QString orZero(const QString& text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? QStringLiteral("0") : t;
}

} // namespace

PurchaseInvoice PurchaseInvoice::from(const QList<StockListLine>& lines, const PurchaseMoneyTexts& texts,
                                      const QDate& day)
{
    PurchaseInvoice inv;
    inv.date = day.toString(QStringLiteral("yyyy-MM-dd"));
    inv.company = texts.company.trimmed();
    inv.invoiceId = texts.invoiceId.trimmed();
    for (const StockListLine& l : lines) {
        Line line;
        line.name = l.fullName;
        line.qty = l.qtyText;
        // A line without a positive total buy or qty shows no buy price, which also keeps the
        // division below from running with qty 0.
        line.hasBuy = l.totalBuy > 0 && l.qty > 0;
        // The exact unit price, not the unit buy price sent with the stock.
        line.buy = line.hasBuy ? Amounts::purchaseFigure(l.totalBuy / l.qty) : QString();
        inv.lines << line;
    }
    inv.totalBuy = orZero(texts.totalBuy);
    inv.paid = orZero(texts.paid);
    inv.due = orZero(texts.due);
    inv.adjust = orZero(texts.adjust);
    return inv;
}

// Example with one line: "Purchase", a blank line, "Item A | Qty: 2 | Buy: 45.000", a blank line,
// then the five labelled lines.
QString PurchaseInvoice::text() const
{
    QStringList out { title, QString() };
    for (const Line& l : lines)
        out << l.name + QStringLiteral(" | Qty: ") + l.qty
                + (l.hasBuy ? QStringLiteral(" | Buy: ") + l.buy : QString());
    out << QString();
    out << QStringLiteral("Invoice Cost : ") + totalBuy;
    out << QStringLiteral("Paid Amount  : ") + paid;
    out << QStringLiteral("Due Amount   : ") + due;
    out << QStringLiteral("Adjustment   : ") + adjust;
    out << QStringLiteral("Invoice ID   : ") + invoiceId;
    return out.join(u'\n');
}

QJsonObject PurchaseInvoice::toJson() const
{
    QJsonArray ls;
    for (const Line& l : lines)
        ls.append(QJsonObject { { QStringLiteral("name"), l.name },
                                { QStringLiteral("qty"), l.qty },
                                { QStringLiteral("buy"), l.buy },
                                { QStringLiteral("has_buy"), l.hasBuy } });
    return { { QStringLiteral("title"), title },     { QStringLiteral("date"), date },
             { QStringLiteral("company"), company }, { QStringLiteral("invoice_id"), invoiceId },
             { QStringLiteral("lines"), ls },        { QStringLiteral("total_buy"), totalBuy },
             { QStringLiteral("paid"), paid },       { QStringLiteral("due"), due },
             { QStringLiteral("adjust"), adjust } };
}

PurchaseInvoice PurchaseInvoice::fromJson(const QJsonObject& o)
{
    PurchaseInvoice inv;
    // A missing title falls back to "Purchase"; any other missing field becomes an empty text.
    inv.title = o.value(QStringLiteral("title")).toString(QStringLiteral("Purchase"));
    inv.date = o.value(QStringLiteral("date")).toString();
    inv.company = o.value(QStringLiteral("company")).toString();
    inv.invoiceId = o.value(QStringLiteral("invoice_id")).toString();
    for (const QJsonValue& v : o.value(QStringLiteral("lines")).toArray()) {
        const QJsonObject l = v.toObject();
        inv.lines << Line { l.value(QStringLiteral("name")).toString(), l.value(QStringLiteral("qty")).toString(),
                            l.value(QStringLiteral("buy")).toString(), l.value(QStringLiteral("has_buy")).toBool() };
    }
    inv.totalBuy = o.value(QStringLiteral("total_buy")).toString();
    inv.paid = o.value(QStringLiteral("paid")).toString();
    inv.due = o.value(QStringLiteral("due")).toString();
    inv.adjust = o.value(QStringLiteral("adjust")).toString();
    return inv;
}

// The 9e15 bound keeps whole values inside the range where a qint64 and a double agree exactly.
// Larger, infinite and NaN values stay doubles.
QJsonValue PurchaseSave::quantityValue(double q)
{
    // A whole quantity goes as an integer; one with decimals keeps them.
    if (std::floor(q) == q && std::abs(q) < 9.0e15)
        return QJsonValue(qint64(q));
    return QJsonValue(q);
}

QJsonObject PurchaseSave::stockActionArgs(const QString& ownerUid, const QList<StockListLine>& lines,
                                          const PurchaseMoneyTexts& texts, double netPay, const QDate& today, Flow flow)
{
    const bool isReturn = flow == Flow::Return;
    QJsonArray items;
    for (const StockListLine& line : lines) {
        // For a purchase, a negative quantity is sent with its sign flipped; any other quantity
        // goes as quantityValue gives it.
        const QJsonValue qty = quantityValue(line.qty);
        // A return's quantity goes negated as a decimal number: 5 is sent as -5.0 and 2.5 as -2.5.
        const QJsonValue dqty = isReturn           ? QJsonValue(-std::abs(line.qty))
            : qty.isDouble() && qty.toDouble() < 0 ? QJsonValue(-qty.toDouble())
                                                   : qty;
        // dmrp and dbuy1 go as magnitudes. The buy is the stepped unit buy price from calcUnitBuy,
        // not the exact price the invoice shows.
        items.append(QJsonObject { { QStringLiteral("item_id"), line.itemId },
                                   { QStringLiteral("dqty"), dqty },
                                   { QStringLiteral("dmrp"), std::abs(line.mrp) },
                                   { QStringLiteral("dbuy1"), std::abs(PurchaseLines::calcUnitBuy(line)) } });
    }
    // Money texts that do not read as numbers go as 0, and every amount is sent as a magnitude
    // except p_due, which is negative for a return. p_paid_amount carries the Total Buy Price and
    // p_paid_given the Paid Amount.
    return { { QStringLiteral("p_owner_uid"), ownerUid },
             { QStringLiteral("p_comid"), PurchaseLines::normalizeCompany(texts.company) },
             { QStringLiteral("p_company_name"), texts.company.trimmed() },
             { QStringLiteral("p_items"), items },
             { QStringLiteral("p_net_pay"), std::abs(netPay) },
             { QStringLiteral("p_paid_amount"), std::abs(Amounts::parseOr(texts.totalBuy, 0.0)) },
             { QStringLiteral("p_paid_given"), std::abs(Amounts::parseOr(texts.paid, 0.0)) },
             { QStringLiteral("p_due"), (isReturn ? -1 : 1) * std::abs(Amounts::parseOr(texts.due, 0.0)) },
             { QStringLiteral("p_adjust"), std::abs(Amounts::parseOr(texts.adjust, 0.0)) },
             { QStringLiteral("p_reason"), isReturn ? QStringLiteral("Purchase Return") : QStringLiteral("Purchase") },
             { QStringLiteral("p_today"), today.toString(QStringLiteral("yyyy-MM-dd")) } };
}

ResumableOperation PurchaseSave::operation(Flow flow, backend::SupabaseClient* client, const QString& account)
{
    // An empty account is passed as no account, not as an empty one.
    ResumableOperation op(kindOf(flow), client, account.isEmpty() ? std::nullopt : std::optional<QString>(account));
    op.setLogCategory(&lcPurchases);
    // The backend has no take-back for a stock change.
    op.setChangedEntry(ResumableOperation::ChangedEntry::FinishCaptured);
    return op;
}

// The booked amounts come from the split through the payment screens' cleaner, and the entry total
// is their sum. The stock arguments, invoice and invoice row are all built here from the same
// lines and texts, so a resumed save needs nothing from the page.
ResumableOperation::Entry PurchaseSave::entryOf(const QString& ownerUid, const QList<StockListLine>& lines,
                                                const PurchaseMoneyTexts& texts, double netPay,
                                                const PaymentSplit& split, const QDate& today, Flow flow)
{
    ResumableOperation::Entry entry;
    entry.subject = kSubject;
    entry.amounts = PaymentSplitService::entriesToBook(split, &Amounts::cleanSale);
    for (const auto& [key, amount] : entry.amounts)
        entry.total += amount;
    PurchaseInvoice invoice = PurchaseInvoice::from(lines, texts, today);
    // A return keeps the same layout; only the title differs, and it also becomes the stored
    // text's first line.
    if (flow == Flow::Return)
        invoice.title = QStringLiteral("Purchase Return");
    entry.values = QJsonObject {
        { QStringLiteral("args"), stockActionArgs(ownerUid, lines, texts, netPay, today, flow) },
        { QStringLiteral("invoice"), invoice.toJson() },
        { QStringLiteral("texts"),
          QJsonObject { { QStringLiteral("company"), texts.company },
                        { QStringLiteral("total_buy"), texts.totalBuy },
                        { QStringLiteral("paid"), texts.paid },
                        { QStringLiteral("due"), texts.due },
                        { QStringLiteral("adjust"), texts.adjust },
                        { QStringLiteral("invoice_id"), texts.invoiceId } } },
        { QStringLiteral("invoice_row"),
          QJsonObject { { QStringLiteral("won_uid"), ownerUid },
                        { QStringLiteral("date"), invoice.date },
                        { QStringLiteral("inv_id"), invoice.invoiceId },
                        { QStringLiteral("cname"), invoice.company },
                        { QStringLiteral("item_name"), invoice.text() } } },
    };
    return entry;
}

// A pending save with no sent step never reached the backend, so it is not reported as one that
// must be finished as captured.
std::optional<ResumableOperation::Record> PurchaseSave::mustFinish(Flow flow, backend::SupabaseClient* client,
                                                                   const QString& account)
{
    std::optional<ResumableOperation::Record> record = operation(flow, client, account).pending(kSubject);
    if (record && record->sentSteps.isEmpty())
        return std::nullopt;
    return record;
}

PurchaseInvoice PurchaseSave::invoiceOf(const ResumableOperation::Entry& entry)
{
    return PurchaseInvoice::fromJson(entry.values.value(QStringLiteral("invoice")).toObject());
}

PurchaseMoneyTexts PurchaseSave::textsOf(const ResumableOperation::Entry& entry)
{
    const QJsonObject t = entry.values.value(QStringLiteral("texts")).toObject();
    return { t.value(QStringLiteral("company")).toString(), t.value(QStringLiteral("total_buy")).toString(),
             t.value(QStringLiteral("paid")).toString(),    t.value(QStringLiteral("due")).toString(),
             t.value(QStringLiteral("adjust")).toString(),  t.value(QStringLiteral("invoice_id")).toString() };
}

namespace {

// Each call copies the captured arguments and adds the key the step is given as p_idempotency_key.
std::function<QCoro::Task<>(QString)> stockWork(PurchaseBackend* backend, QJsonObject args)
{
    return [backend, args](QString key) -> QCoro::Task<> {
        QJsonObject sent = args;
        sent.insert(QStringLiteral("p_idempotency_key"), key);
        co_await backend->applyStockAction(sent);
    };
}

std::function<QCoro::Task<>(QString)> invoiceWork(PurchaseBackend* backend, QJsonObject row, bool sentBefore)
{
    // The insert carries no key of its own: an insert sent before, whose answer was lost, is looked for first.
    return [backend, row, sentBefore](QString) -> QCoro::Task<> {
        // On a first send the lookup is skipped and the row is inserted directly.
        if (sentBefore && co_await backend->hasInvoice(row))
            co_return;
        co_await backend->insertInvoice(row);
    };
}

// A missing work function lets the step succeed without doing anything.
std::function<QCoro::Task<>(QString)> localWork(std::function<void()> work)
{
    return [work](QString) -> QCoro::Task<> {
        if (work)
            work();
        co_return;
    };
}

// The order matters. Stock comes first, so nothing is booked or invoiced unless the stock change
// went through. Clearing the list comes last, so a failure in any earlier step raises before the
// list is emptied.
QCoro::Task<> purchaseSteps(ResumableOperation& op, PurchaseBackend* backend, PurchaseSave::Flow flow,
                            PurchaseSave::Hooks hooks)
{
    const ResumableOperation::Entry entry = op.entry();
    const QJsonObject args = entry.values.value(QStringLiteral("args")).toObject();
    co_await op.step(QString::fromLatin1(PurchaseSave::kStepStock), stockWork(backend, args));

    // The bookings use the day captured in the arguments, so a save finished later still books on
    // its own day. An unreadable date falls back to today.
    const QDate day = QDate::fromString(args.value(QStringLiteral("p_today")).toString(), Qt::ISODate);
    // A purchase books money out and a return books money in.
    co_await PaymentSplitService::bookEntries(
        backend->client(), entry.amounts, day.isValid() ? day : QDate::currentDate(),
        flow == PurchaseSave::Flow::Return ? PaymentSplitService::MoneyIn : PaymentSplitService::MoneyOut,
        &Amounts::cleanSale, op.bookingLedger(QStringLiteral("pay")));

    // booked runs on every pass that gets past the bookings, a resumed pass included.
    if (hooks.booked)
        hooks.booked(PurchaseSave::invoiceOf(entry));

    const QString invoice = QString::fromLatin1(PurchaseSave::kStepInvoice);
    // This is read before the step runs, so it tells whether an earlier attempt already sent the
    // invoice step.
    const bool sentBefore = op.current().sentSteps.contains(invoice);
    co_await op.step(invoice,
                     invoiceWork(backend, entry.values.value(QStringLiteral("invoice_row")).toObject(), sentBefore));
    co_await op.step(QString::fromLatin1(PurchaseSave::kStepClear), localWork(hooks.clearList));
}

} // namespace

// The body holds the backend by pointer, so the backend must outlive the awaited operation. The
// same body serves a new save and the finishing of an unfinished one.
QCoro::Task<> PurchaseSave::run(PurchaseBackend& backend, Flow flow, QString account, ResumableOperation::Entry entry,
                                Hooks hooks)
{
    ResumableOperation op = operation(flow, backend.client(), account);
    PurchaseBackend* target = &backend;
    const ResumableOperation::Body body
        = [target, flow, hooks](ResumableOperation& running) { return purchaseSteps(running, target, flow, hooks); };
    co_await op.run(std::move(entry), body);
}
