#include "local_backend/purchase_procedures.h"
#include "local_backend/procedure_args.h"

#include "local_backend/applied_keys.h"
#include "local_backend/counter_rows.h"
#include "local_backend/local_backend.h"
#include "local_backend/local_store.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>

#include <cmath>

namespace localbackend {

namespace {

const QString kPurchaseItems = QStringLiteral("all_client_data");
const QString kPurchaseCompanies = QStringLiteral("cli_company");

QString textArg(const QJsonObject& args, const char* name)
{
    return args.value(QLatin1String(name)).toString().trimmed();
}

/// A line's unit price: a number not below 0 and below what an item's price may be.
double itemPrice(const QJsonObject& line, const char* name)
{
    const double d = notNegative(numberOrZero(line.value(QLatin1String(name)), QLatin1String(name)), name);
    if (d >= kLargestItemAmount)
        throw numericOverflow(QLatin1String(name));
    return d;
}

struct Line
{
    QString itemId;
    double sentQty = 0; // as sent: the page works its sums out over the quantity as typed
    double qty = 0; // to three decimals, as the stock keeps it
    double mrp = 0;
    double buy = 0;
};

/// The lines of a purchase (quantities above 0) or of a purchase return (quantities below 0, as the return page
/// negates them). Refused: an empty list; a quantity of the wrong sign or one that rounds to 0 at three decimals
/// (stock keeps three, so it would count a purchase that moves nothing); an MRP not above 0 (the line panel takes
/// none, and a purchase makes it the item's MRP); a negative unit buy price; an MRP or buy price past what an item
/// may carry.
QList<Line> linesOf(const QJsonObject& args, bool purchaseReturn)
{
    const QJsonValue items = args.value(QStringLiteral("p_items"));
    if (!items.isArray())
        throw Fault(400, QStringLiteral("p_items must be a list"), QStringLiteral("22023"));
    const QJsonArray array = items.toArray();
    if (array.isEmpty())
        throw Fault(400, QStringLiteral("p_items is empty"), QStringLiteral("22023"));
    QList<Line> lines;
    for (const QJsonValue& v : array) {
        const QJsonObject o = v.toObject();
        Line line;
        line.itemId = o.value(QStringLiteral("item_id")).toString().trimmed();
        if (line.itemId.isEmpty())
            throw Fault(400, QStringLiteral("Every item needs its item_id"), QStringLiteral("22023"));
        line.sentQty = numberOrZero(o.value(QStringLiteral("dqty")), QStringLiteral("dqty"));
        line.qty = round3(line.sentQty);
        if (!purchaseReturn && line.qty <= 0)
            throw Fault(400, QStringLiteral("dqty of %1 must be above 0").arg(line.itemId), QStringLiteral("22023"));
        if (purchaseReturn && line.qty >= 0)
            throw Fault(400, QStringLiteral("A purchase return's dqty must be below 0"), QStringLiteral("22023"));
        line.mrp = itemPrice(o, "dmrp");
        if (line.mrp <= 0)
            throw Fault(400, QStringLiteral("dmrp of %1 must be above 0").arg(line.itemId), QStringLiteral("22023"));
        line.buy = itemPrice(o, "dbuy1");
        lines << line;
    }
    return lines;
}

/// What the quantities a step moved are worth.
struct MovedWorth
{
    double buy = 0; // at the items' own buy prices as they stood, each line to the thousandth, the sum of their sizes
    double mrp = 0; // at MRP, signed as the quantities: a purchase's the MRP its lines set, else the items' own
};

/// Applies the lines to the account's items: the stock grows by each quantity; a purchase also sets the MRP and
/// the buy price, the latter as the stock-weighted average of the old buy price and the new one. Answers what the
/// quantities moved are worth. A return's lines carry the items' MRP as the page last read it, which it cannot
/// change: its MRP value is the items' own, so goods sent back never take off more than they are worth.
MovedWorth applyLines(CallContext& ctx, const QList<Line>& lines, bool purchase, QJsonArray& before)
{
    MovedWorth worth;
    for (const Line& line : lines) {
        const QJsonObject match { { QStringLiteral("owner_uid"), ctx.uid },
                                  { QStringLiteral("item_id"), line.itemId } };
        const QJsonArray found = ctx.store->select(kPurchaseItems, match);
        if (found.isEmpty())
            throw Fault(404, QStringLiteral("Item not found: %1").arg(line.itemId), QStringLiteral("P0002"));
        const QJsonObject row = found.first().toObject();
        before.append(QJsonObject { { QStringLiteral("item_id"), line.itemId },
                                    { QStringLiteral("htl"), row.value(QStringLiteral("htl")) },
                                    { QStringLiteral("data"), row.value(QStringLiteral("data")) } });
        const double stock = row.value(QStringLiteral("htl")).toDouble();
        const QJsonObject stored = row.value(QStringLiteral("data")).toObject();
        worth.buy += round3(std::abs(line.qty) * std::max(storedNumber(stored.value(QStringLiteral("sfx"))), 0.0));
        worth.mrp
            += line.qty * (purchase ? line.mrp : std::max(storedNumber(stored.value(QStringLiteral("dpr"))), 0.0));
        const double newStock = round3(stock + line.qty);
        if (newStock < 0)
            throw Fault(400, QStringLiteral("Stock of %1 would fall below 0").arg(line.itemId),
                        QStringLiteral("23514"));
        // The stock stays within what an item may hold, as when the item was added.
        if (newStock >= kLargestItemAmount)
            throw numericOverflow(QStringLiteral("htl"));
        QJsonObject values { { QStringLiteral("htl"), newStock } };
        if (purchase) {
            QJsonObject data = row.value(QStringLiteral("data")).toObject();
            const double oldBuy = numberOrZero(data.value(QStringLiteral("sfx")), QStringLiteral("sfx"));
            const double kept = std::max(stock, 0.0);
            const double buy
                = kept + line.qty > 0 ? (kept * oldBuy + line.qty * line.buy) / (kept + line.qty) : line.buy;
            data.insert(QStringLiteral("dpr"), round3(line.mrp));
            data.insert(QStringLiteral("sfx"), round3(buy));
            values.insert(QStringLiteral("data"), data);
        }
        ctx.store->updateRows(kPurchaseItems, match, values);
    }
    worth.buy = round3(worth.buy);
    worth.mrp = round3(worth.mrp);
    return worth;
}

/// The supplier's row grows by the purchase's due, net pay and MRP value; it is created when missing. A return's
/// (negative) figures take the supplier's down to 0 at most: goods sent back against more than the shop owes or
/// bought from it leave it owing nothing and its totals at 0, not a due below 0 that no payment could settle or
/// a total bought below 0.
void applySupplier(CallContext& ctx, const QString& comid, const QString& name, double due, double netPay,
                   double mrpValue)
{
    const QJsonObject match { { QStringLiteral("won_uid"), ctx.uid }, { QStringLiteral("comid"), comid } };
    const QJsonArray found = ctx.store->select(kPurchaseCompanies, match);
    const QJsonObject row = found.isEmpty() ? QJsonObject() : found.first().toObject();
    const auto moved = [&row](const char* column, double by) {
        return std::max(round3(row.value(QLatin1String(column)).toDouble() + by), 0.0);
    };
    const QJsonObject values { { QStringLiteral("due"), moved("due", due) },
                               { QStringLiteral("bby"), moved("bby", netPay) },
                               { QStringLiteral("bmp"), moved("bmp", mrpValue) },
                               { QStringLiteral("updated_at"),
                                 QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) } };
    if (!found.isEmpty()) {
        ctx.store->updateRows(kPurchaseCompanies, match, values);
        return;
    }
    QJsonObject added = match;
    added.insert(QStringLiteral("cname"), name);
    for (auto it = values.begin(); it != values.end(); ++it)
        added.insert(it.key(), it.value());
    ctx.store->insertRow(kPurchaseCompanies, added);
}

/// How far a figure the page worked out may stray from the server's: its totals keep three decimals, and it writes
/// Adjust Amount, Paid Amount and Due with two when it corrects them (half a hundredth), over a total of three.
constexpr double kPurchaseLineSlack = 0.0015;
constexpr double kPurchaseMoneySlack = 0.006;

/// Rounded up to the thousandth, as the purchase pages round a line's value and the net pay; a product of
/// three-decimal figures that lands a hair above a thousandth in binary stays on it.
double roundUp3(double v)
{
    return std::ceil(v * 1000.0 - 1e-7) / 1000.0;
}

/// What the lines are bought at: each line's unit buy price times its quantity, rounded up to the thousandth, and
/// the sum rounded up again (the pages' net pay).
double linesBuyValue(const QList<Line>& lines)
{
    double sum = 0;
    for (const Line& line : lines)
        sum += roundUp3(line.buy * std::abs(line.sentQty));
    return roundUp3(sum);
}

QString purchaseFigure(double v)
{
    return QString::number(round3(v), 'f', 3);
}

[[noreturn]] void refusePurchaseFigure(const QString& message)
{
    throw Fault(400, message, QStringLiteral("22023"));
}

/// The money of a purchase or a purchase return, each figure worked out from the lines and the ones before it, as
/// the page's money block derives them: the invoice total (Total Buy Price) at most what the lines are bought at,
/// the adjustment at most that total, the money given at most what is left after the adjustment, and the due what
/// remains after the money given (Due = Total Buy Price - Adjust Amount - Paid Amount, not below 0). The invoice
/// total may fall short of the lines (lines added after it was typed keep the list price), never exceed them:
/// the due and the purchase counters grow by it.
struct StockActionMoney
{
    double netPay = 0;
    double invoiceTotal = 0;
    double adjust = 0;
    double due = 0; // as sent: the figure the page showed (a return's below 0)

    static StockActionMoney of(const QJsonObject& args, const QList<Line>& lines, bool purchaseReturn)
    {
        StockActionMoney m;
        const double sentNetPay = notNegative(numberArgOrZero(args, "p_net_pay"), "p_net_pay");
        m.invoiceTotal = notNegative(numberArgOrZero(args, "p_paid_amount"), "p_paid_amount");
        m.adjust = notNegative(numberArgOrZero(args, "p_adjust"), "p_adjust");
        const double given = notNegative(numberArgOrZero(args, "p_paid_given"), "p_paid_given");
        // The due carries the return's sign (the return page sends minus the Due).
        m.due = numberArgOrZero(args, "p_due");
        if (!purchaseReturn)
            notNegative(m.due, "p_due");
        else if (m.due > 0)
            refusePurchaseFigure(QStringLiteral("A purchase return's p_due must not be above 0"));

        m.netPay = linesBuyValue(lines);
        if (std::abs(sentNetPay - m.netPay) > kPurchaseLineSlack * double(lines.size() + 1))
            refusePurchaseFigure(QStringLiteral("p_net_pay %1 is not what the lines are bought at: %2")
                                     .arg(purchaseFigure(sentNetPay), purchaseFigure(m.netPay)));
        if (m.invoiceTotal > m.netPay + kPurchaseLineSlack)
            refusePurchaseFigure(
                QStringLiteral("p_paid_amount (Total Buy Price) %1 is above what the lines are bought at: %2")
                    .arg(purchaseFigure(m.invoiceTotal), purchaseFigure(m.netPay)));
        if (m.adjust > m.invoiceTotal + kPurchaseMoneySlack)
            refusePurchaseFigure(QStringLiteral("p_adjust %1 is above p_paid_amount (Total Buy Price) %2")
                                     .arg(purchaseFigure(m.adjust), purchaseFigure(m.invoiceTotal)));
        const double left = std::max(m.invoiceTotal - m.adjust, 0.0);
        if (given > left + kPurchaseMoneySlack)
            refusePurchaseFigure(QStringLiteral("p_paid_given %1 is above p_paid_amount less p_adjust: %2")
                                     .arg(purchaseFigure(given), purchaseFigure(left)));
        const double due = std::max(left - given, 0.0);
        if (std::abs(std::abs(m.due) - due) > kPurchaseMoneySlack)
            refusePurchaseFigure(QStringLiteral("p_due %1 is not p_paid_amount less p_adjust and p_paid_given: %2")
                                     .arg(purchaseFigure(std::abs(m.due)), purchaseFigure(due)));
        return m;
    }
};

/// A purchase ("Purchase") or a purchase return ("Purchase Return") of the caller's own items from one supplier.
/// Refused whole, before anything changes: another account, an unknown reason or item, lines as `linesOf` refuses
/// them, a stock that would fall below 0 or reach what an item may hold, and money figures that are below 0, of
/// the wrong sign (a purchase's due is not below 0, a return's not above 0) or not what the lines give
/// (`StockActionMoney`).
QJsonValue applyStockAction(CallContext& ctx, const QJsonObject& args, QJsonObject& effect)
{
    if (ctx.uid.isEmpty())
        throw Fault(401, QStringLiteral("Not signed in"), QStringLiteral("42501"));
    if (textArg(args, "p_owner_uid") != ctx.uid)
        throw Fault(403, QStringLiteral("p_owner_uid is not the signed-in account"), QStringLiteral("42501"));
    const QString comid = textArg(args, "p_comid");
    if (comid.isEmpty())
        throw Fault(400, QStringLiteral("p_comid is required"), QStringLiteral("22023"));
    const QString reason = textArg(args, "p_reason");
    const bool purchase = reason == QLatin1String("Purchase");
    const bool purchaseReturn = reason == QLatin1String("Purchase Return");
    // Stock moves only under a reason the procedure knows how to record.
    if (!purchase && !purchaseReturn)
        throw Fault(400, QStringLiteral("p_reason must be \"Purchase\" or \"Purchase Return\""),
                    QStringLiteral("22023"));
    const QList<Line> lines = linesOf(args, purchaseReturn);
    // The money given is checked only: the payment methods book it.
    const StockActionMoney money = StockActionMoney::of(args, lines, purchaseReturn);
    const QDate day = bookingDay(args, "p_today");

    QJsonArray before;
    const double mrpValue = applyLines(ctx, lines, purchase, before).mrp;
    // A return moves the supplier's due by its (negative) due and takes its net pay and MRP value back off.
    applySupplier(ctx, comid, textArg(args, "p_company_name"), money.due, purchaseReturn ? -money.netPay : money.netPay,
                  round3(mrpValue));
    const QJsonObject invoiceTotal { { QStringLiteral("cnth"), money.invoiceTotal } };
    if (purchaseReturn) {
        CounterRows::addToAllPeriods(ctx, day, QStringLiteral("chartc"), invoiceTotal);
        CounterRows::addToAllPeriods(ctx, day, QStringLiteral("chart_countb"), { { QStringLiteral("cnte"), 1 } });
    }
    if (purchase) {
        CounterRows::addToAllPeriods(ctx, day, QStringLiteral("chartb"), invoiceTotal);
        CounterRows::addToAllPeriods(ctx, day, QStringLiteral("chart_countb"), { { QStringLiteral("cntd"), 1 } });
    }
    if (money.adjust > 0) {
        CounterRows::addToAllPeriods(ctx, day, QStringLiteral("chartc"), { { QStringLiteral("cntf"), money.adjust } });
        CounterRows::addToAllPeriods(ctx, day, QStringLiteral("chart_countb"), { { QStringLiteral("cntc"), 1 } });
    }
    effect.insert(QStringLiteral("items"), before);
    return QJsonObject { { QStringLiteral("status"), QStringLiteral("ok") },
                         { QStringLiteral("items"), int(lines.size()) } };
}

/// A transfer moves stock out of the account: each line's `qty` comes off the item's stock. The whole transfer is
/// refused when an item is unknown, a quantity is not above 0 at three decimals, a line's buy or MRP value is below 0
/// or a stock would fall below 0; otherwise the dashboards' product row grows by the transfer's buy value and its
/// count. The buy value is the items' own: quantity times the item's unit buy price on the server, whatever the
/// lines say (the page's `tbuy` is that product at the price it last saw).
QJsonValue applyTransferStock(CallContext& ctx, const QJsonObject& args, QJsonObject& effect)
{
    if (ctx.uid.isEmpty())
        throw Fault(401, QStringLiteral("Not signed in"), QStringLiteral("42501"));
    if (textArg(args, "p_owner_uid") != ctx.uid)
        throw Fault(403, QStringLiteral("p_owner_uid is not the signed-in account"), QStringLiteral("42501"));
    if (textArg(args, "p_transfer_for").isEmpty())
        throw Fault(400, QStringLiteral("p_transfer_for is required"), QStringLiteral("22023"));
    const QJsonValue items = args.value(QStringLiteral("p_items"));
    if (!items.isArray())
        throw Fault(400, QStringLiteral("p_items must be a list"), QStringLiteral("22023"));
    const QJsonArray array = items.toArray();
    if (array.isEmpty())
        throw Fault(400, QStringLiteral("p_items is empty"), QStringLiteral("22023"));
    QList<Line> lines;
    for (const QJsonValue& v : array) {
        const QJsonObject o = v.toObject();
        Line line;
        line.itemId = o.value(QStringLiteral("item_id")).toString().trimmed();
        if (line.itemId.isEmpty())
            throw Fault(400, QStringLiteral("Every item needs its item_id"), QStringLiteral("22023"));
        // Stock is kept to 3 decimals: a quantity that rounds to 0 would count a transfer that moves nothing.
        const double qty = round3(numberOrZero(o.value(QStringLiteral("qty")), QStringLiteral("qty")));
        if (qty <= 0)
            throw Fault(400, QStringLiteral("qty of %1 must be above 0").arg(line.itemId), QStringLiteral("22023"));
        line.qty = -qty;
        // A line's buy and MRP values are quantity times a price: never below 0.
        notNegative(numberOrZero(o.value(QStringLiteral("tbuy")), QStringLiteral("tbuy")), "tbuy");
        notNegative(numberOrZero(o.value(QStringLiteral("tmrp")), QStringLiteral("tmrp")), "tmrp");
        lines << line;
    }
    const QDate day = bookingDay(args, "p_today");

    QJsonArray before;
    const double buyValue = applyLines(ctx, lines, false, before).buy;
    CounterRows::addToAllPeriods(ctx, day, QStringLiteral("product"),
                                 { { QStringLiteral("cntb"), buyValue }, { QStringLiteral("cntc"), 1 } });
    effect.insert(QStringLiteral("items"), before);
    return QJsonObject { { QStringLiteral("status"), QStringLiteral("ok") },
                         { QStringLiteral("items"), int(lines.size()) } };
}

} // namespace

void registerPurchaseProcedures(LocalBackend& backend)
{
    // One transaction per call (as every procedure); with p_idempotency_key a repeat is answered as done.
    backend.registerRpc(QStringLiteral("apply_stock_action2"), [](CallContext& ctx, const QJsonObject& args) {
        return AppliedKeys::runOnce(ctx, args, QStringLiteral("apply_stock_action2"), &applyStockAction);
    });
    backend.registerRpc(QStringLiteral("apply_transfer_stock"), [](CallContext& ctx, const QJsonObject& args) {
        return AppliedKeys::runOnce(ctx, args, QStringLiteral("apply_transfer_stock"), &applyTransferStock);
    });
}

} // namespace localbackend
