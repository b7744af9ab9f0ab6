#include "purchases/transfer_lines.h"

#include "purchases/purchase_lines.h"
#include "shared/amounts.h"
#include "shared/item_record.h"

#include <QJsonObject>

#include <stdexcept>

namespace {

double textNumber(const QString& text)
{
    return Amounts::parseOr(text, 0.0);
}

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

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
    const double q = textNumber(qty);
    LineListEntry e;
    e.itemId = ItemRecord::text(item, QStringLiteral("iid"));
    e.fullName = PurchaseLines::displayName(item);
    e.qty = qty;
    e.dialogMrp = fixed(q * textNumber(currentDpr), 2);
    e.tbuy = fixed(q * textNumber(currentSfx), 3);
    // The MRP of a transfer is the item's own: the change against it is always nothing.
    e.pmrp = fixed(0.0, 2);
    e.percentText = supplierKey(item);
    e.currentHtl = currentHtl;
    e.currentDpr = currentDpr;
    e.currentSfx = currentSfx;
    return e;
}

LineListTransferFields TransferLines::liveFields(const QString& qtyText, double mrp, double unitBuy,
                                                 const QString& stockText)
{
    const double q = textNumber(qtyText);
    LineListTransferFields f;
    f.dialogMrp = fixed(q * mrp, 2);
    f.tbuy = fixed(q * unitBuy, 3);
    f.currentHtl = stockText;
    f.currentDpr = Amounts::numberText(mrp);
    f.currentSfx = Amounts::numberText(unitBuy);
    return f;
}

QString TransferLines::totalMrpText(const QList<QVariantMap>& rows)
{
    double sum = 0;
    for (const QVariantMap& row : rows)
        sum += textNumber(row.value(QStringLiteral("dialog_mrp")).toString());
    return fixed(sum, 2);
}

QString TransferLines::totalBuyText(const QList<QVariantMap>& rows)
{
    double sum = 0;
    for (const QVariantMap& row : rows)
        sum += textNumber(row.value(QStringLiteral("tbuy")).toString());
    return fixed(Amounts::cleanSale(sum), 3);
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
