#pragma once

#include "core_export.h"

#include <QJsonValue>
#include <QString>
#include <QVariant>

#include <optional>

/// The amount rules every screen shares: how an amount is rounded, read where text enters (a field, a backend value,
/// a stored row) and written where text leaves (a label, a receipt, a value sent). Sales, purchase, transfer and
/// return screens keep three decimals (SaleAmount holds such a figure); money and staff screens keep two and take
/// nothing that is not above 0.
///
/// Each format is named for where its text goes; two formats may write alike today and still part later.
class CORVANTA_CORE_EXPORT Amounts
{
public:
    // Rounding.
    /// Three decimals, halves away from zero; a magnitude below 0.0005 is 0; a value that is not finite comes
    /// back unchanged.
    static double cleanSale(double value);
    /// Two decimals, halves away from zero; a value that is not finite or not above 0 is 0.
    static double cleanMoney(double value);
    /// Down to a whole thousandth. A product such as 9.001 x 3 lands a hair off its exact thousandths in binary;
    /// the cut looks through such a hair, so 27.003 stays 27.003 instead of becoming 27.002.
    static double floorThousandth(double value);
    /// Up to a whole thousandth, looking through a hair the same way (27.003 does not become 27.004).
    static double ceilThousandth(double value);
    /// Toward zero to a whole thousandth (no hair allowance: a typed percent is cut as it reads).
    static double truncThousandth(double value);

    // Reading text that enters.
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

    // Readers of values that came from a record: a number, the text of one, or nothing.
    /// Null is 0; an integer as it is; another number cut toward zero; anything else its text read as an
    /// integer, 0 when it is not one ("7.9" is 0).
    static qint64 toInt(const QVariant& value);
    /// Null is 0; a number as it is; anything else its text read as a decimal number, 0 when it is not one.
    static double toDouble(const QVariant& value);
    /// The value is held as a whole number (an integer type), not as a floating-point number, a text or nothing.
    static bool holdsWholeNumber(const QVariant& value);
    /// An amount a row of the server holds: a finite number, or text that reads as one (blanks around it
    /// allowed); nothing for anything else (null, a missing column, true, text that is not a number).
    static std::optional<double> read(const QJsonValue& value);

    // Writing text that leaves.
    /// A sales figure as a field shows what it holds (paid, discount, quantity, a method's amount): the shortest
    /// decimal text that keeps a fractional part: 12 is "12.0", 12.5 is "12.5", 0 is "0.0". Never an exponent.
    static QString inputEcho(double value);
    /// A sales figure as the memo's records, the customer's due record and the backend's text parameters keep it:
    /// written as inputEcho, so that a stored figure reads back as the same number.
    static QString recordText(double value);
    /// A money amount: rounded to two decimals, halves away from zero, exactly two decimals ("12.50"); a value
    /// that rounds to nothing is "0.00".
    static QString moneyText(double value);
    /// A total on a dashboard card or a return summary: moneyText with thousands grouped by "," whatever the
    /// locale, "-" before a negative value (1234.5 is "1,234.50").
    static QString groupedTotal(double value);
    /// A price on an item card, from its record: a whole number without decimals ("12"), else exactly two
    /// ("12.50").
    static QString cardPrice(const QVariant& value);
    /// A stored figure shown back in a field: no decimals for a whole number (88), one when ten times it is whole
    /// (6.3), else two (6.14).
    static QString shortEcho(double value);
    /// The report figures: a whole number without decimals (12, -3), any other rounded to three decimals with
    /// trailing zeros and then a trailing point removed (12.5, 12.346; 2.0004 is 2, 0.0004 is 0); no grouping.
    static QString reportText(double value);
    /// The sales history pages' figures: as reportText, with two decimals (2.345 is 2.35, 1.999 is 2).
    static QString historyText(double value);
    /// A purchase list's figure (unit buy, net pay, list percent, total buy): exactly three decimals, the exact
    /// binary value written to nearest, an exact half away from zero ("27.003").
    static QString purchaseFigure(double value);
    /// A figure in a list, on a memo line, in a preview or a summary, or a price difference: exactly two decimals,
    /// the exact binary value written to nearest, an exact half away from zero ("9.50", "-0.50").
    static QString listAmount(double value);
    /// An amount on a printed receipt: exactly two decimals, as listAmount.
    static QString receiptAmount(double value);
    /// A percentage shown beside a figure, without its sign: exactly two decimals, as listAmount ("4.94").
    static QString percentFigure(double value);
    /// A whole figure: no decimals, the exact binary value written to nearest, an exact half
    /// away from zero ("12").
    static QString wholeFigure(double value);
    /// A price or stock shown in the sale dialog, from its text: three decimals without trailing zeros ("12.5",
    /// "100", "0"); a text that is no number shows as it is.
    static QString dialogFigure(const QString& text);
    /// The same figure of a number the dialog already holds.
    static QString dialogFigure(double value);
    /// A quantity as a memo line, its editor, a receipt and a message show it: a whole number without a fraction
    /// (2), any other in plain decimals (0.5, 0.0004), never with an exponent.
    static QString quantityText(double value);
};
