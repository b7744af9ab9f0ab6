/*
 * Turns item rows from the backend into records keyed by short codes and into StockItem values,
 * and writes a StockItem back into such a record. A row's JSON data column is decoded into a map,
 * and its item_id, htl and jfx columns are then laid over the map's keys. fromRecord reads each
 * figure both as a number and as the text held, and toRecord prefers that text, so a figure reads
 * back as it was stored. Name lines, display names and stock badges are built from the same keys.
 */
#include "shared/item_record.h"

#include "backend/value_text.h"
#include "shared/amounts.h"
#include "shared/expiry_rule.h"
#include "shared/sale_numbers.h"

#include <QJsonDocument>
#include <QLocale>

#include <cmath>

QString ItemRecord::text(const QVariantMap& record, const QString& key)
{
    return ValueText::of(record.value(key));
}

QString ItemRecord::textOr(const QVariantMap& record, const QString& key, const QString& fallback)
{
    const QVariant v = record.value(key);
    // The fallback is used only for a missing or null value; an empty string is kept as it is.
    return (!v.isValid() || v.isNull()) ? fallback : text(record, key);
}

// Only an object, or a string holding a JSON object, gives entries; a string with invalid JSON or
// a JSON array gives an empty map.
QVariantMap ItemRecord::decodeData(const QJsonValue& data)
{
    if (data.isObject())
        return data.toObject().toVariantMap();
    if (data.isString()) {
        const auto doc = QJsonDocument::fromJson(data.toString().toUtf8());
        if (doc.isObject())
            return doc.object().toVariantMap();
    }
    return {};
}

QVariantMap ItemRecord::decodeData(const QVariant& data)
{
    if (data.typeId() == QMetaType::QVariantMap)
        return data.toMap();
    if (data.typeId() == QMetaType::QJsonObject)
        return data.toJsonObject().toVariantMap();
    // A byte array is turned into a string first and then parsed like JSON text.
    if (data.typeId() == QMetaType::QString || data.typeId() == QMetaType::QByteArray)
        return decodeData(QJsonValue(data.toString()));
    return {};
}

QVariantMap ItemRecord::fromBackendRow(const QJsonObject& row)
{
    // The columns are inserted after decoding, so they win over any keys of the same names in
    // data; a missing or null htl becomes "0" here.
    QVariantMap rec = decodeData(row.value(QStringLiteral("data")));
    const QVariantMap cols = row.toVariantMap();
    rec.insert(QStringLiteral("iid"), text(cols, QStringLiteral("item_id")).trimmed());
    rec.insert(QStringLiteral("htl"), textOr(cols, QStringLiteral("htl"), QStringLiteral("0")));
    rec.insert(QStringLiteral("jfx"), text(cols, QStringLiteral("jfx")));
    return rec;
}

QString ItemRecord::nameLine(const QVariantMap& record, EmptyUnit emptyUnit)
{
    QStringList parts;
    // Blank parts are skipped; the unit follows in brackets, and with EmptyBrackets an empty unit
    // still adds "()": ans "Napa", siz "10", empty unit gives "Napa 10 ()".
    for (const char* key : { "ans", "str", "bfs", "siz" }) {
        const QString part = text(record, QLatin1String(key)).trimmed();
        if (!part.isEmpty())
            parts << part;
    }
    const QString unit = text(record, QStringLiteral("unt")).trimmed();
    if (!unit.isEmpty() || emptyUnit == EmptyUnit::EmptyBrackets)
        parts << QStringLiteral("(%1)").arg(unit);
    return parts.join(QLatin1Char(' '));
}

QString ItemRecord::displayName(const QVariantMap& record)
{
    // Unlike nameLine, the parts are joined first and then simplified, so blanks inside a part
    // collapse too, and the unit is left out.
    const QString joined = QStringList { text(record, QStringLiteral("ans")), text(record, QStringLiteral("str")),
                                         text(record, QStringLiteral("bfs")), text(record, QStringLiteral("siz")) }
                               .join(u' ');
    return joined.simplified();
}

ItemRecord::StockBadge ItemRecord::stockBadge(const QVariantMap& record, const QDate& today)
{
    // Expiry is checked first, so an expired item shows Expired even when its stock is also low.
    if (ExpiryRule::isExpired(text(record, QStringLiteral("cdt")), today))
        return StockBadge::Expired;
    // Unreadable stock or alert counts as 0, so an item with neither value reads 0 <= 0 and shows
    // Low Stock.
    const double stock = SaleNumbers::parseQty(text(record, QStringLiteral("htl"))).value_or(0.0);
    const double alert = SaleNumbers::parseQty(text(record, QStringLiteral("hal"))).value_or(0.0);
    return stock <= alert ? StockBadge::LowStock : StockBadge::InStock;
}

QString ItemRecord::badgeText(StockBadge badge)
{
    switch (badge) {
    case StockBadge::Expired:
        return QStringLiteral("Expired");
    case StockBadge::LowStock:
        return QStringLiteral("Low Stock");
    case StockBadge::InStock:
        break;
    }
    return QStringLiteral("In Stock");
}

namespace {

std::optional<double> readItemFigure(const QVariant& value, StockItem::Reading reading)
{
    // A missing, null or blank value gives nothing, kept apart from a real 0.
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    if (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty())
        return std::nullopt;
    // A Whole reading goes through Amounts::toInt, so the number 7.9 becomes 7 but the text "7.9"
    // becomes 0.
    if (reading == StockItem::Reading::Whole)
        return double(Amounts::toInt(value));
    return Amounts::toDouble(value);
}

} // namespace

StockItem StockItem::fromRecord(const QVariantMap& record, Reading reading)
{
    const auto text = [&](const char* key) { return ItemRecord::text(record, QLatin1String(key)); };
    const auto number = [&](const char* key, Reading r) { return readItemFigure(record.value(QLatin1String(key)), r); };
    StockItem item;
    item.id = text("iid").trimmed();
    item.searchKey = text("isr");
    item.name = text("ans");
    item.strength = text("str");
    item.form = text("bfs");
    item.size = text("siz");
    item.unit = text("unt");
    item.company = text("bbg");
    item.genericName = text("bgn");
    item.rack = text("locat");
    item.barcode = text("barcode");
    item.priceNote = text("jfx");
    item.smallPrint = text("kdt");
    item.expiry = text("cdt");
    item.writeOffCompany = text("company");
    // Only stock and alert level follow the caller's reading; prices are always read as decimals.
    item.stock = number("htl", reading);
    item.alertLevel = number("hal", reading);
    item.salePrice = number("dpr", Reading::Decimal);
    item.buyPrice = number("sfx", Reading::Decimal);
    item.minSell = number("min_sell", Reading::Decimal);
    // The texts are kept alongside the numbers so that toRecord can write back exactly what was
    // held.
    item.stockText = text("htl");
    item.salePriceText = text("dpr");
    item.buyPriceText = text("sfx");
    item.alertLevelText = text("hal");
    item.minSellText = text("min_sell");
    return item;
}

StockItem StockItem::fromRow(const QJsonObject& row, Reading reading)
{
    // The columns replace the data's keys of the same names, also when they are null.
    const auto column = [&](const char* name) {
        const QJsonValue value = row.value(QLatin1String(name));
        // Missing or null columns become an empty string rather than staying absent, so they still
        // replace data's keys and then read as nothing.
        return value.isUndefined() || value.isNull() ? QVariant(QString()) : value.toVariant();
    };
    QVariantMap record = ItemRecord::decodeData(row.value(QStringLiteral("data")));
    record.insert(QStringLiteral("iid"), column("item_id"));
    record.insert(QStringLiteral("htl"), column("htl"));
    record.insert(QStringLiteral("jfx"), column("jfx"));
    return fromRecord(record, reading);
}

QList<StockItem> StockItem::fromRows(const QJsonArray& rows, Reading reading)
{
    QList<StockItem> out;
    out.reserve(rows.size());
    for (const QJsonValue& row : rows)
        out.append(fromRow(row.toObject(), reading));
    return out;
}

QVariantMap StockItem::toRecord() const
{
    QVariantMap record {
        { QStringLiteral("iid"), id },          { QStringLiteral("isr"), searchKey },
        { QStringLiteral("ans"), name },        { QStringLiteral("str"), strength },
        { QStringLiteral("bfs"), form },        { QStringLiteral("siz"), size },
        { QStringLiteral("unt"), unit },        { QStringLiteral("bbg"), company },
        { QStringLiteral("bgn"), genericName }, { QStringLiteral("locat"), rack },
        { QStringLiteral("barcode"), barcode }, { QStringLiteral("jfx"), priceNote },
        { QStringLiteral("kdt"), smallPrint },  { QStringLiteral("cdt"), expiry },
    };
    // The company key is written only when set, so records without it stay without it.
    if (!writeOffCompany.isEmpty())
        record.insert(QStringLiteral("company"), writeOffCompany);
    // The held text wins over the number; a key is left out only when the text is empty and the
    // number is absent.
    const auto put = [&](const char* key, const std::optional<double>& value, const QString& asHeld = {}) {
        if (!asHeld.isEmpty())
            record.insert(QLatin1String(key), asHeld);
        else if (value)
            record.insert(QLatin1String(key), *value);
    };
    put("htl", stock, stockText);
    put("hal", alertLevel, alertLevelText);
    put("dpr", salePrice, salePriceText);
    put("sfx", buyPrice, buyPriceText);
    put("min_sell", minSell, minSellText);
    return record;
}

QString StockItem::displayName() const
{
    return QStringList { name, strength, form, size }.join(u' ').simplified();
}

// Keeps each price's text and number in step; a blank text sets the price to nothing.
void StockItem::setPrices(const QString& salePriceText, const QString& buyPriceText)
{
    this->salePriceText = salePriceText;
    this->buyPriceText = buyPriceText;
    salePrice = readItemFigure(salePriceText, Reading::Decimal);
    buyPrice = readItemFigure(buyPriceText, Reading::Decimal);
}

QString StockItem::nameLine() const
{
    QStringList parts;
    // Parts are trimmed but not simplified, and an empty unit never adds brackets, unlike
    // ItemRecord::nameLine with EmptyBrackets.
    for (const QString& part : { name, strength, form, size }) {
        if (!part.trimmed().isEmpty())
            parts << part.trimmed();
    }
    if (!unit.trimmed().isEmpty())
        parts << QStringLiteral("(%1)").arg(unit.trimmed());
    return parts.join(QLatin1Char(' '));
}
