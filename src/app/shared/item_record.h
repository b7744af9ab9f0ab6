#pragma once

#include "core_export.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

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

/// One item as the item pages hold it: the record's keys read once into named fields. Texts are as the record
/// holds them (the id trimmed); a number is nothing when the record has no value for it (or an empty text),
/// otherwise read as the page reads it.
struct CORVANTA_CORE_EXPORT StockItem
{
    /// How the stock and the alert level are read. Decimal: a number as it is, a text as a decimal number.
    /// Whole: an integer as it is, another number cut toward zero, a text read as an integer ("7.9" is 0).
    enum class Reading { Decimal, Whole };

    QString id; ///< `iid`, trimmed
    QString searchKey; ///< `isr`
    QString name; ///< `ans`
    QString strength; ///< `str`
    QString form; ///< `bfs`
    QString size; ///< `siz`
    QString unit; ///< `unt`
    QString company; ///< `bbg`
    QString genericName; ///< `bgn`
    QString rack; ///< `locat`
    QString barcode;
    QString priceNote; ///< `jfx`, shown after the price
    QString smallPrint; ///< `kdt`
    QString expiry; ///< `cdt` as stored
    QString writeOffCompany; ///< `company`, which some rows carry beside `bbg`
    std::optional<double> stock; ///< `htl`
    std::optional<double> alertLevel; ///< `hal`
    std::optional<double> salePrice; ///< `dpr`, the MRP
    std::optional<double> buyPrice; ///< `sfx`
    std::optional<double> minSell; ///< `min_sell`
    /// `htl`, `dpr` and `sfx` as the record held them ("12.50" stays "12.50"): the counter's cards and its sale
    /// dialog show the prices the backend holds, not the shortest text of their numbers.
    QString stockText;
    QString salePriceText;
    QString buyPriceText;
    /// `hal` and `min_sell` as the record held them, for the fields that show the stored value.
    QString alertLevelText;
    QString minSellText;

    static StockItem fromRecord(const QVariantMap& record, Reading reading = Reading::Decimal);
    /// A backend row: its `data` with the columns `item_id`, `htl` and `jfx` taken over it.
    static StockItem fromRow(const QJsonObject& row, Reading reading = Reading::Decimal);
    static QList<StockItem> fromRows(const QJsonArray& rows, Reading reading = Reading::Decimal);
    /// The record's keys again, for the widgets that every item page shares with pages that hold records.
    QVariantMap toRecord() const;

    /// The non-empty name, strength, form and size, then the unit in brackets: "Napa 500mg Tablet (pcs)".
    QString nameLine() const;
    /// Name, strength, form and size joined by single blanks, every run of white space one blank, trimmed.
    QString displayName() const;
    /// The sale and buy price as the backend gave them: kept as texts and read as numbers.
    void setPrices(const QString& salePriceText, const QString& buyPriceText);

    bool operator==(const StockItem&) const = default;
};
