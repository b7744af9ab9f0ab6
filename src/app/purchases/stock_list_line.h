#pragma once

#include "core_export.h"

#include <QList>
#include <QString>
#include <QVariantMap>

/// One line of an open purchase, return or transfer list, read once from the store's row: the figures as numbers
/// (a text that is missing or not a number reads 0), the quantity also as typed, and the texts the line keeps as
/// they were written. The store's columns mean a little more on the transfer list: see each field.
struct CORVANTA_CORE_EXPORT StockListLine
{
    qint64 id = 0;
    QString itemId;
    QString fullName;
    /// The quantity as typed ("0" when missing): the card and the invoice show it so.
    QString qtyText;
    double qty = 0;
    /// Purchase and return: the unit MRP taken in the line panel. Transfer: the line's MRP value (qty x MRP).
    double mrp = 0;
    /// Purchase and return: the line's total buy price, 0 in estimated mode. Transfer: the line's buy value.
    double totalBuy = 0;
    /// Purchase and return: the list's discount percent (0 until the list's Total Buy Price spreads it).
    double percent = 0;
    /// Transfer: the supplier key of the item's company, kept where the other lists keep their percent.
    QString supplierKey;
    /// The item's stock, MRP and unit buy price as they were written with the line.
    QString currentHtl;
    QString currentDpr;
    QString currentSfx;
    /// Whether the quantity, MRP and total buy all read as numbers.
    bool figuresAreNumbers = true;

    /// A line with a total buy price above 0; the newest line fixes the mode of its list.
    bool inTotalBuyMode() const { return totalBuy > 0; }

    static StockListLine fromRow(const QVariantMap& row);
    static QList<StockListLine> fromRows(const QList<QVariantMap>& rows);

    bool operator==(const StockListLine&) const = default;
};
