#pragma once

#include "core_export.h"
#include "shared/item_record.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

/// What the expired and damaged write-off pages compute before they send: the user-name key, the history id,
/// the write-off's item name, company, quantity and date, the eleven parameters of
/// `add_item_expire_damage_stock`, and the item records of the entry lists.
class CORVANTA_CORE_EXPORT WriteOffRules
{
public:
    static constexpr int kPageSize = 10;
    /// The entry lists search from this many characters.
    static constexpr int kMinSearch = 3;

    /// The user name in lower case with everything but a-z and 0-9 removed ("Shop Admin_2" -> "shopadmin2").
    static QString userNameKey(const QString& userName);
    /// The user-name key followed directly by the milliseconds since 1970 UTC.
    static QString histId(const QString& userNameKey, qint64 msecsSinceEpoch);
    /// The local calendar day as "yyyy-MM-ddT00:00:00+00:00", whatever the time zone.
    static QString createdAt(const QDate& day);
    /// The quantity text trimmed and read as a number; nothing when it is not a number above 0.
    static std::optional<double> quantity(const QString& text);
    /// Name, strength, form and size joined by single blanks, then "(unit)" when the unit is not empty.
    static QString itemName(const StockItem& item);
    /// The item's own write-off company, else its company, trimmed.
    static QString company(const StockItem& item);
    /// The backend error card's second text: the details, a blank line, the hint.
    static QString errorDetail(const QString& details, const QString& hint);

    struct Entry
    {
        QString uid;
        QString itemType; ///< "expire" or "damage"
        QString histId;
        QString itemId;
        double qty = 0;
        double unitBuy = 0;
        double unitMrp = 0;
        QString itemName;
        QString company;
        QString performer;
        QString createdAt;
    };
    /// The write-off's parameters; the buy and MRP values are the unit prices times the quantity, unrounded.
    static QJsonObject parameters(const Entry& entry);

    /// An entry row {item_id, htl, jfx, data}: `data` with the row's `item_id`, `htl` and `jfx` over it.
    /// Nothing when `data` is not an object.
    static std::optional<StockItem> entryItem(const QJsonObject& row);
    /// The tolerant reading: each key falls back to `data` (or, without a `data` object, the row itself is the
    /// item, its stock 0 when it has none). Nothing when the item's id is empty.
    static std::optional<StockItem> tolerantEntryItem(const QJsonObject& row);

    /// A row of the write-off records: the server's figures as it keeps them, shown and never computed with.
    struct Record
    {
        QString itemName; ///< `item_name`
        QString company;
        QString qty;
        QString byp;
        QString mrp;

        static Record fromRow(const QJsonObject& row);
    };
};
