#pragma once

#include "core_export.h"
#include "purchases/stock_list_line.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

/// The arithmetic of an open purchase (or purchase return) list, over its lines as read from the line list store.
/// A line is in total-buy mode when its total buy is above 0, else in estimated mode; the newest line (the first)
/// fixes the mode of the whole list.
class CORVANTA_CORE_EXPORT PurchaseLines
{
public:
    /// The leading part of a typed text that reads as digits, at most one decimal point, digits: what the
    /// quantity and money fields keep ("12.5.1" gives "12.5", "a5" gives "").
    static QString leadingNumber(const QString& text);

    /// 0 when not above 0; otherwise rounded down to 3 decimals and then raised by 0.001 (25 gives 25.001).
    static double unitStep(double value);

    /// Sum of qty x MRP.
    static double totalMrp(const QList<StockListLine>& lines);
    /// Sum of the total buy prices.
    static double totalTbuy(const QList<StockListLine>& lines);
    /// None for an empty list, else whether the newest line is in total-buy mode.
    static std::optional<bool> fixedHasTotalBuyMode(const QList<StockListLine>& lines);

    /// The list's discount percent for a Total Buy Price text: (T - B) / T x 100 clamped to 0..100 and cut to
    /// 3 decimals. None when the Total MRP T is not above 0 (nothing is to be written then).
    static std::optional<QString> percentText(double totalMrp, const QString& totalBuyText);

    /// The unit buy price of one line: total buy / qty in total-buy mode, else the MRP less the list's percent;
    /// at most 3 decimals.
    static double calcUnitBuy(const StockListLine& line);
    /// Sum over lines with a qty above 0 of unit buy x qty, each and the sum rounded up to 3 decimals.
    static double netPay(const QList<StockListLine>& lines);

    /// The MRP change of a new line: typed MRP (0 when not a number) minus the item's MRP, 2 decimals.
    static QString pmrpText(const QString& mrpText, double itemMrp);
    /// Name, strength, form and size, then the unit in brackets ("()" without one), single blanks.
    static QString displayName(const QVariantMap& record);
    /// The supplier key of a company name: lower-cased, only a to z and 0 to 9 kept.
    static QString normalizeCompany(const QString& name);
};
