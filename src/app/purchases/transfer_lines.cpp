#include "purchases/transfer_lines.h"

#include "purchases/purchase_lines.h"
#include "shared/amounts.h"
#include "shared/item_record.h"

#include <QJsonObject>

#include <stdexcept>

namespace {

double strictNumber(const QVariantMap& row, const QString& column)
{
    double value = 0;
    if (!Amounts::parse(row.value(column).toString(), &value))
        throw std::invalid_argument("Invalid double");
    return value;
}

} // namespace

QString TransferLines::supplierKey(const QVariantMap& item)
{
    const QString key = PurchaseLines::normalizeCompany(ItemRecord::text(item, QStringLiteral("bbg")));
    return key.isEmpty() ? QStringLiteral("0") : key;
}

LineListEntry TransferLines::entry(const QVariantMap& item, const QString& qty, const QString& currentHtl,
                                   const QString& currentDpr, const QString& currentSfx)
{
    const double q = Amounts::parseOr(qty);
    LineListEntry e;
    e.itemId = ItemRecord::text(item, QStringLiteral("iid"));
    e.fullName = PurchaseLines::displayName(item);
    e.qty = qty;
    e.dialogMrp = Amounts::listAmount(q * Amounts::parseOr(currentDpr));
    e.tbuy = Amounts::purchaseFigure(q * Amounts::parseOr(currentSfx));
    // The MRP of a transfer is the item's own: the change against it is always nothing.
    e.pmrp = Amounts::listAmount(0.0);
    e.percentText = supplierKey(item);
    e.currentHtl = currentHtl;
    e.currentDpr = currentDpr;
    e.currentSfx = currentSfx;
    return e;
}

LineListTransferFields TransferLines::liveFields(const QString& qtyText, double mrp, double unitBuy,
                                                 const QString& stockText)
{
    const double q = Amounts::parseOr(qtyText);
    LineListTransferFields f;
    f.dialogMrp = Amounts::listAmount(q * mrp);
    f.tbuy = Amounts::purchaseFigure(q * unitBuy);
    f.currentHtl = stockText;
    f.currentDpr = Amounts::inputEcho(mrp);
    f.currentSfx = Amounts::inputEcho(unitBuy);
    return f;
}

QString TransferLines::totalMrpText(const QList<QVariantMap>& rows)
{
    double sum = 0;
    for (const QVariantMap& row : rows)
        sum += Amounts::parseOr(row.value(QStringLiteral("dialog_mrp")).toString());
    return Amounts::listAmount(sum);
}

QString TransferLines::totalBuyText(const QList<QVariantMap>& rows)
{
    double sum = 0;
    for (const QVariantMap& row : rows)
        sum += Amounts::parseOr(row.value(QStringLiteral("tbuy")).toString());
    return Amounts::purchaseFigure(Amounts::cleanSale(sum));
}

QJsonArray TransferLines::transferItems(const QList<QVariantMap>& rows)
{
    QJsonArray items;
    for (const QVariantMap& row : rows) {
        const double qty = strictNumber(row, QStringLiteral("qty"));
        const double tbuy = strictNumber(row, QStringLiteral("tbuy"));
        const double tmrp = strictNumber(row, QStringLiteral("dialog_mrp"));
        items.append(QJsonObject { { QStringLiteral("item_id"), row.value(QStringLiteral("item_id")).toString() },
                                   { QStringLiteral("comid"), row.value(QStringLiteral("percent_text")).toString() },
                                   { QStringLiteral("name"), row.value(QStringLiteral("full_name")).toString() },
                                   { QStringLiteral("qty"), qty },
                                   { QStringLiteral("tbuy"), tbuy },
                                   { QStringLiteral("tmrp"), tmrp } });
    }
    return items;
}
