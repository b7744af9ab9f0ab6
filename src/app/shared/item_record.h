#pragma once

#include "core_export.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariantMap>

/// The item record: a backend item row's `data` object plus `iid`, `htl` and `jfx`, as a string-keyed map
/// whose values may be numbers or texts and whose keys may be missing.
class CORVANTA_CORE_EXPORT ItemRecord
{
public:
    enum class StockBadge { InStock, LowStock, Expired };

    /// A value as text: missing or null gives empty text, whole numbers have no fraction ("12", "12.5").
    static QString text(const QVariantMap& record, const QString& key);
    static QString textOr(const QVariantMap& record, const QString& key, const QString& fallback);
    /// `data` as a map, whether it came as an object or as its JSON text; empty when missing or unreadable.
    static QVariantMap decodeData(const QJsonValue& data);
    static QVariantMap decodeData(const QVariant& data);
    /// The item record of a backend row: its `data` with `iid` (trimmed `item_id`), `htl` ("0" when missing)
    /// and `jfx` (empty when missing) as texts.
    static QVariantMap fromBackendRow(const QJsonObject& row);
    /// How fromRow fills the three column keys.
    struct RowOptions
    {
        /// `iid`, `htl` and `jfx` as texts; otherwise as the row carried them.
        bool textValues = true;
        /// `htl` when the row has none ("0" or "").
        QString missingStock = QStringLiteral("0");
        /// Also keep the row's `item_id` under its own name.
        bool withItemId = false;
    };
    static QVariantMap fromRow(const QJsonObject& row, const RowOptions& options);
    static QList<QVariantMap> fromRows(const QJsonArray& rows, const RowOptions& options);

    /// A number key (`htl`, `hal`, `dpr`, `sfx`, `min_sell`): 0 when missing, a number as it is, a text read as a
    /// decimal number (0 when it is not one). 12.5 and "12.5" read alike.
    static double number(const QVariantMap& record, const QString& key);

    /// Name, strength, form and size joined by single blanks.
    static QString displayName(const QVariantMap& record);
    /// What an empty unit adds to nameLine.
    enum class EmptyUnit { Omitted, EmptyBrackets };
    /// The non-empty name, strength, form and size, then the unit in brackets: "Napa 500mg Tablet (pcs)".
    static QString nameLine(const QVariantMap& record, EmptyUnit emptyUnit = EmptyUnit::Omitted);
    /// The card's badge: "Expired" before "Low Stock" (stock at or below the alert level) before "In Stock".
    static StockBadge stockBadge(const QVariantMap& record, const QDate& today);
    static QString badgeText(StockBadge badge);
};
