#pragma once

#include "core_export.h"
#include "db/line_list_store.h"
#include "purchases/stock_list_line.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QVariantMap>

struct PickedItem;

/// The arithmetic of the open stock-transfer list. Unlike the purchase list, a transfer line keeps the whole line's
/// MRP value in `dialog_mrp` (2 decimals), the line's buy value from the unit buy price in `tbuy` (3 decimals) and
/// the item's supplier key in `percent_text`.
class CORVANTA_CORE_EXPORT TransferLines
{
public:
    /// The item's company `bbg`, lower-cased, with only a to z and 0 to 9 kept; "0" when nothing is left.
    static QString supplierKey(const QVariantMap& item);
    /// The line of `qty` of the picked item, with its current stock, MRP and unit buy price.
    static LineListEntry entry(const PickedItem& item, const QString& qty);
    /// What a live row rewrites in `line`: the current MRP and unit buy price in their shortest decimal form
    /// ("12.0"), the stock as the row carries it, and the two line values recomputed for the line's quantity.
    static LineListTransferFields liveFields(const StockListLine& line, double mrp, double unitBuy,
                                             const QString& stockText);
    /// Whether `line` already holds what `fields` would write.
    static bool holds(const StockListLine& line, const LineListTransferFields& fields);
    /// Σ line MRP values with 2 decimals.
    static QString totalMrpText(const QList<StockListLine>& lines);
    /// Σ line buy values, cleaned, with 3 decimals.
    static QString totalBuyText(const QList<StockListLine>& lines);
    /// `p_items` of `apply_transfer_stock`, in the order of the lines. A quantity, buy value or MRP value that was
    /// not a number throws std::invalid_argument("Invalid double"): nothing is sent for such a list.
    static QJsonArray transferItems(const QList<StockListLine>& lines);
};
