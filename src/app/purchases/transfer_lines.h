#pragma once

#include "core_export.h"
#include "db/line_list_store.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QVariantMap>

/// The arithmetic of the open stock-transfer list. Unlike the purchase list, a transfer line keeps the whole line's
/// MRP value in `dialog_mrp` (2 decimals), the line's buy value from the unit buy price in `tbuy` (3 decimals) and
/// the item's supplier key in `percent_text`. Texts that are missing or not numbers count as 0.
class CORVANTA_CORE_EXPORT TransferLines
{
public:
    /// The item's company `bbg`, lower-cased, with only a to z and 0 to 9 kept; "0" when nothing is left.
    static QString supplierKey(const QVariantMap& item);
    /// The line of `qty` of an item whose current stock, MRP and unit buy price are the given texts.
    static LineListEntry entry(const QVariantMap& item, const QString& qty, const QString& currentHtl,
                               const QString& currentDpr, const QString& currentSfx);
    /// What a live row rewrites in a line of quantity `qtyText`: the current MRP and unit buy price in their
    /// shortest decimal form ("12.0"), the stock as the row carries it, and the two line values recomputed.
    static LineListTransferFields liveFields(const QString& qtyText, double mrp, double unitBuy,
                                             const QString& stockText);
    /// Σ `dialog_mrp` with 2 decimals.
    static QString totalMrpText(const QList<QVariantMap>& rows);
    /// Σ `tbuy`, cleaned, with 3 decimals.
    static QString totalBuyText(const QList<QVariantMap>& rows);
    /// `p_items` of `apply_transfer_stock`, in the order of the rows. A `qty`, `tbuy` or `dialog_mrp` that is not a
    /// number throws std::invalid_argument("Invalid double"): nothing is sent for such a list.
    static QJsonArray transferItems(const QList<QVariantMap>& rows);
};
