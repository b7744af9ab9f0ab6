#pragma once

#include "core_export.h"

#include <QString>

#include <optional>

/// How the counter reads and writes quantities and prices typed by the cashier or sent by the backend.
class CORVANTA_CORE_EXPORT SaleNumbers
{
public:
    /// Trims, turns Bengali and Arabic-Indic digits into ASCII ones, drops "," and every run of white space.
    static QString normalizeNumber(const QString& text);
    /// normalizeNumber, then a finite double; nothing when the text is no number.
    static std::optional<double> parseQty(const QString& text);
    /// The same as parseQty, 0 when the text is no number.
    static double parseOrZero(const QString& text);
    /// Display of a price or stock: three decimals without trailing zeros ("12.5", "100", "0"); a text that
    /// is no number shows as it is. No digit conversion here.
    static QString fmt3(const QString& text);
    /// The shortest decimal text that keeps a fractional part: 1 is "1.0", 2.5 is "2.5".
    static QString withFraction(double value);
    /// True for the characters the quantity box accepts: ASCII, Bengali and Arabic-Indic digits and ".".
    static bool isQtyChar(QChar c);
};
