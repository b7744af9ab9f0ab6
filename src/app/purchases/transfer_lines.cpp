/*
 * Builds and checks the lines of the open transfer list. entry turns a picked item and a typed
 * quantity into a store entry. liveFields recomputes what a changed item would rewrite, and holds
 * compares the formatted figures so that a rewrite can be skipped when nothing would change. The
 * totals add up the line values, and transferItems builds the RPC payload. Figures are compared as
 * formatted text: 2 decimals for MRP values, 3 for buy values.
 */
#include "purchases/transfer_lines.h"

#include "purchases/picked_item.h"
#include "purchases/purchase_lines.h"
#include "shared/amounts.h"
#include "shared/item_record.h"

#include <QJsonObject>

#include <stdexcept>

QString TransferLines::supplierKey(const QVariantMap& item)
{
    // A company that is empty or has no letters or digits gives the key "0".
    const QString key = PurchaseLines::normalizeCompany(ItemRecord::text(item, QStringLiteral("bbg")));
    return key.isEmpty() ? QStringLiteral("0") : key;
}

LineListEntry TransferLines::entry(const PickedItem& item, const QString& qty)
{
    // The quantity is stored as typed, while its parsed value scales both line values. For
    // example, qty "2" of an item with MRP 12.5 and unit buy 9 gives dialogMrp "25.00" and tbuy
    // "18.000".
    const double q = Amounts::parseOr(qty);
    LineListEntry e;
    e.itemId = ItemRecord::text(item.record, QStringLiteral("iid"));
    e.fullName = item.displayName();
    e.qty = qty;
    e.dialogMrp = Amounts::listAmount(q * item.mrp);
    e.tbuy = Amounts::purchaseFigure(q * item.unitBuy);
    // The MRP of a transfer is the item's own: the change against it is always nothing.
    e.pmrp = Amounts::listAmount(0.0);
    e.percentText = supplierKey(item.record);
    e.currentHtl = item.htl;
    e.currentDpr = item.dpr;
    e.currentSfx = item.sfx;
    return e;
}

LineListTransferFields TransferLines::liveFields(const StockListLine& line, double mrp, double unitBuy,
                                                 const QString& stockText)
{
    LineListTransferFields f;
    // These use the line's parsed quantity, so a line whose qty did not read recomputes to 0
    // values.
    f.dialogMrp = Amounts::listAmount(line.qty * mrp);
    f.tbuy = Amounts::purchaseFigure(line.qty * unitBuy);
    f.currentHtl = stockText;
    f.currentDpr = Amounts::inputEcho(mrp);
    f.currentSfx = Amounts::inputEcho(unitBuy);
    return f;
}

bool TransferLines::holds(const StockListLine& line, const LineListTransferFields& f)
{
    // A line value that was no number is rewritten whatever it would read as.
    return line.figuresAreNumbers && Amounts::listAmount(line.mrp) == f.dialogMrp
        && Amounts::purchaseFigure(line.totalBuy) == f.tbuy && line.currentHtl == f.currentHtl.value_or(line.currentHtl)
        && line.currentDpr == f.currentDpr && line.currentSfx == f.currentSfx;
}

QString TransferLines::totalMrpText(const QList<StockListLine>& lines)
{
    // An empty list totals "0" in the 2-decimal form.
    double sum = 0;
    for (const StockListLine& line : lines)
        sum += line.mrp;
    return Amounts::listAmount(sum);
}

QString TransferLines::totalBuyText(const QList<StockListLine>& lines)
{
    double sum = 0;
    for (const StockListLine& line : lines)
        sum += line.totalBuy;
    // The sum is passed through Amounts::cleanSale before it is formatted with 3 decimals.
    return Amounts::purchaseFigure(Amounts::cleanSale(sum));
}

QJsonArray TransferLines::transferItems(const QList<StockListLine>& lines)
{
    QJsonArray items;
    for (const StockListLine& line : lines) {
        // The check runs line by line, so one bad line throws even when earlier lines were good,
        // and no partial array is returned.
        if (!line.figuresAreNumbers)
            throw std::invalid_argument("Invalid double");
        items.append(QJsonObject { { QStringLiteral("item_id"), line.itemId },
                                   { QStringLiteral("comid"), line.supplierKey },
                                   { QStringLiteral("name"), line.fullName },
                                   { QStringLiteral("qty"), line.qty },
                                   { QStringLiteral("tbuy"), line.totalBuy },
                                   { QStringLiteral("tmrp"), line.mrp } });
    }
    return items;
}
