#pragma once

#include "core_export.h"

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <optional>

struct StockItem;

/// The item picked for the line panel of the purchase, return and transfer pages: its record as the search gave it
/// and the stock, MRP and unit buy price texts the line is written with (the panel shows them as they are), read
/// once from the backend's row; the MRP and buy price also as numbers (0 when not a number).
struct CORVANTA_CORE_EXPORT PickedItem
{
    QVariantMap record;
    QString itemId;
    QString htl;
    QString dpr;
    QString sfx;
    double mrp = 0;
    double unitBuy = 0;

    /// The search row's own values: its id, and its stock and prices as the row held them.
    static PickedItem fromSearch(const StockItem& item);
    /// The search row merged with the backend's current row of the item (its `data` over the record, `htl`, `dpr`
    /// and `sfx` trimmed, stock "0" when missing); none when the row's MRP or buy price is missing or invalid.
    static std::optional<PickedItem> checkedFromBackend(const StockItem& item, const QString& itemId,
                                                        const QJsonObject& row);
    /// The stock, MRP and buy price taken over from the backend's current row of the item, as they are.
    void refreshFrom(const QJsonObject& row);

    /// The supplier name the item carries (`bbg`, trimmed).
    QString company() const;
    /// Name, strength, form and size, then the unit in brackets: the line's `full_name`.
    QString displayName() const;
};
