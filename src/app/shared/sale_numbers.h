#pragma once

#include "core_export.h"

#include <QString>

#include <optional>

/// How the counter reads quantities and prices typed by the cashier or sent by the backend; they are written by
/// the formats of Amounts.
class CORVANTA_CORE_EXPORT SaleNumbers
{
public:
    /// Trims, turns Bengali and Arabic-Indic digits into ASCII ones, drops "," and every run of white space.
    static QString normalizeNumber(const QString& text);
    /// normalizeNumber, then a finite double; nothing when the text is no number.
    static std::optional<double> parseQty(const QString& text);
    /// True for the characters the quantity box accepts: ASCII, Bengali and Arabic-Indic digits and ".".
    static bool isQtyChar(QChar c);
    /// The refusal of a typed figure that is above 0 but that the sales rule's three decimals round to 0 (a Qty of
    /// 0.0001): saying it must be greater than 0 would contradict what the cashier typed.
    static QString roundsToZero(const QString& figure);
};
