#pragma once

#include "core_export.h"

#include <QString>
#include <QVariant>

/// The amount rules every screen shares. Sales, purchase, transfer and return screens keep three decimals;
/// money and staff screens keep two and take nothing that is not above 0.
class CORVANTA_CORE_EXPORT Amounts
{
public:
    /// Three decimals, halves away from zero; a magnitude below 0.0005 is 0; a value that is not finite comes
    /// back unchanged.
    static double cleanSale(double value);
    /// Two decimals, halves away from zero; a value that is not finite or not above 0 is 0.
    static double cleanMoney(double value);
    /// The shortest decimal text that keeps a fractional part: 12 is "12.0", 12.5 is "12.5", 0 is "0.0".
    static QString numberText(double value);
    /// The text trimmed and read as a number; nothing for a text that is not a finite number.
    static bool parse(const QString& text, double* out);
    /// The text trimmed and read as a number, `fallback` when it does not read.
    static double parseOr(const QString& text, double fallback = 0.0);

    /// Typed amounts keep at most twelve whole digits: up to there a double holds every cent and every tenth of a
    /// cent exactly, and the backend takes nothing larger.
    static constexpr int kMaxWholeDigits = 12;
    /// The text with the whole digits of its leading number (after blanks and a sign) beyond kMaxWholeDigits
    /// dropped ("1234567890123.5" gives "123456789012.5"); whatever follows the number stays.
    static QString capWholeDigits(const QString& text);
    /// As parse, and refuses too a value of more than kMaxWholeDigits whole digits ("1e20" does not read).
    static bool parseCapped(const QString& text, double* out);
    /// Two decimals for display ("12.50").
    static QString twoDecimals(double value);
    /// "#,##0.00" whatever the locale: thousands grouped with ",", "." before exactly two decimals, "-" before a
    /// negative value (1234.5 is "1,234.50").
    static QString grouped(double value);

    // Readers of values that came from a record: a number, the text of one, or nothing.
    /// Null is 0; an integer as it is; another number cut toward zero; anything else its text read as an
    /// integer, 0 when it is not one ("7.9" is 0).
    static qint64 toInt(const QVariant& value);
    /// Null is 0; a number as it is; anything else its text read as a decimal number, 0 when it is not one.
    static double toDouble(const QVariant& value);
    /// The value read by toDouble: a whole number without decimals ("12"), else exactly two ("12.50").
    static QString numText(const QVariant& value);
    /// No decimals for a whole number (88), one when ten times it is whole (6.3), else two (6.14).
    static QString shortText(double value);
    /// The report figures' text: a whole number without decimals (12, -3), any other rounded to three decimals with
    /// trailing zeros and then a trailing point removed (12.5, 12.346; 2.0004 is 2, 0.0004 is 0); no grouping.
    static QString trimmedText(double value);
    /// The sales history pages' text: as trimmedText, with two decimals (2.345 is 2.35, 1.999 is 2).
    static QString historyText(double value);
};
