/*
 * Reads item records held as QVariantMap. text is the common reader: it turns a value into display
 * text, and the other methods build on it. decodeData turns a backend row's data column into a
 * record, fromBackendRow lays the row's own columns over that record, and displayName and
 * stockBadge read the record.
 */
#include "counter/item_record.h"

#include "counter/expiry_rule.h"
#include "counter/sale_numbers.h"

#include <QJsonDocument>
#include <QLocale>

#include <cmath>

QString ItemRecord::text(const QVariantMap& record, const QString& key)
{
    const QVariant v = record.value(key);
    if (!v.isValid() || v.isNull())
        return {};
    // A whole double below 1e15 prints without a fraction (12.0 gives "12"); any other double
    // prints in shortest form (12.5 gives "12.5"). The bound keeps the qint64 cast exact.
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    // Nested maps and lists come back as compact JSON text.
    if (v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantList)
        return QString::fromUtf8(QJsonDocument::fromVariant(v).toJson(QJsonDocument::Compact));
    return v.toString();
}

QString ItemRecord::textOr(const QVariantMap& record, const QString& key, const QString& fallback)
{
    const QVariant v = record.value(key);
    // The fallback applies only to a missing or null value; an empty string stays empty.
    return (!v.isValid() || v.isNull()) ? fallback : text(record, key);
}

QVariantMap ItemRecord::decodeData(const QJsonValue& data)
{
    // data may be an object or a string holding a JSON object; a string holding an array,
    // malformed JSON or any other type gives an empty record.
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
    // A byte array is converted to a string and then parsed as JSON text.
    if (data.typeId() == QMetaType::QString || data.typeId() == QMetaType::QByteArray)
        return decodeData(QJsonValue(data.toString()));
    return {};
}

QVariantMap ItemRecord::fromBackendRow(const QJsonObject& row)
{
    // Columns are inserted after decoding, so they override same-named keys in data. htl becomes
    // "0" when its column is missing or null.
    QVariantMap rec = decodeData(row.value(QStringLiteral("data")));
    const QVariantMap cols = row.toVariantMap();
    rec.insert(QStringLiteral("iid"), text(cols, QStringLiteral("item_id")).trimmed());
    rec.insert(QStringLiteral("htl"), textOr(cols, QStringLiteral("htl"), QStringLiteral("0")));
    rec.insert(QStringLiteral("jfx"), text(cols, QStringLiteral("jfx")));
    return rec;
}

QString ItemRecord::displayName(const QVariantMap& record)
{
    const QString joined = QStringList { text(record, QStringLiteral("ans")), text(record, QStringLiteral("str")),
                                         text(record, QStringLiteral("bfs")), text(record, QStringLiteral("siz")) }
                               .join(u' ');
    // simplified collapses the spaces left by empty parts: "A", "", "B", "" gives "A B".
    return joined.simplified();
}

ItemRecord::StockBadge ItemRecord::stockBadge(const QVariantMap& record, const QDate& today)
{
    // An expired item is badged Expired whatever its stock.
    if (ExpiryRule::isExpired(text(record, QStringLiteral("cdt")), today))
        return StockBadge::Expired;
    const double stock = SaleNumbers::parseOrZero(text(record, QStringLiteral("htl")));
    const double alert = SaleNumbers::parseOrZero(text(record, QStringLiteral("hal")));
    // Unreadable htl or hal text counts as zero, and equal values count as low: stock 5 with alert
    // 5 gives LowStock.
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
    // InStock breaks out of the switch to here, as does any value outside the enum.
    return QStringLiteral("In Stock");
}
