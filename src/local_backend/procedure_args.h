#pragma once

#include "common/json_number.h"
#include "local_backend/local_backend.h"

#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cmath>
#include <optional>

namespace localbackend {

/// A procedure's text parameter as sent: a string as it is, a number written out in full, anything else empty.
inline QString argText(const QJsonObject& args, const char* name)
{
    const QJsonValue v = args.value(QLatin1String(name));
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    return {};
}

/// A procedure's text parameter that names or searches something: blanks around it dropped, a number written
/// with 15 significant digits (as the database prints a double), anything else empty.
inline QString argTextTrimmed(const QJsonObject& args, const char* name)
{
    const QJsonValue v = args.value(QLatin1String(name));
    if (v.isString())
        return v.toString().trimmed();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    return {};
}

// --- id and name parameters ---------------------------------------------------------------------

/// The longest id or name a procedure stores: well above any name a shop types or pastes (the demo's longest are
/// 300 characters, and ids made of them a little more), far below what would swamp a list, a receipt or a log.
constexpr qsizetype kLongestIdOrName = 1000;

/// Refuses an id or name that holds a control character (22023 "<name> must not hold control characters": a NUL,
/// an escape, a line break (U+2028 and U+2029 too), DEL, a C1 control, or a bidirectional mark, embedding, override
/// or isolate, which would turn what every list and receipt shows around) or that is longer than kLongestIdOrName
/// (22001 "value too long"). A tab pasted with a name is a blank and is kept. `name` is the parameter's, for the
/// refusal.
void checkIdOrName(const QString& text, const QString& name);

/// The longest free text (a record text, a reason, a note, a shop text) a procedure or a client's write stores: a
/// customer's record text of a memo of some hundred lines, each with the longest name, fits well; a text that would
/// make each reading of a customer's history or a list of records carry megabytes does not.
constexpr qsizetype kLongestFreeText = 256 * 1024;

/// Refuses a free text longer than kLongestFreeText (22001 "value too long"). Line breaks are a free text's own.
void checkFreeText(const QString& text, const QString& name);

/// Every text argument of a procedure call, and those of its lines (`p_items`, an array or its JSON text), anywhere
/// in the call: ids, names and the day or date-time texts stored beside them through checkIdOrName, every other
/// text (record texts, reasons, notes, shop texts, which may hold line breaks) through checkFreeText.
void checkTextArgs(const QJsonObject& args);

// --- number parameters ---------------------------------------------------------------------------
// Clients send numbers as JSON numbers or as their text ("120.0", blanks around it allowed). Each reader below
// says what it takes as 0 and what it refuses; a refusal is the database's own fault for that parameter.

/// A JSON number or the text of a finite number; nothing for anything else (missing, null, another type, a
/// text that is no number, an infinity or NaN): the program reads the rows it is answered the same way.
inline std::optional<double> sentNumber(const QJsonValue& v)
{
    return readJsonNumber(v);
}

/// A number a stored row holds or a client wrote into one: a JSON number or its text, 0 for anything else.
inline double storedNumber(const QJsonValue& v)
{
    return sentNumber(v).value_or(0);
}

/// The database's refusal of a parameter that is not a number: 22P02 "invalid input syntax for type numeric".
inline Fault invalidNumeric(const QString& name)
{
    return Fault(400, QStringLiteral("invalid input syntax for type numeric: \"%1\"").arg(name),
                 QStringLiteral("22P02"));
}

/// The largest amount or quantity any one parameter may carry: twelve whole digits, as the program's money boxes
/// allow. Anything larger is no shop's figure, and added into a counter it would swamp every other figure.
/// Whole-cent values below it are still held exactly by a double.
constexpr double kLargestShopAmount = 1e12;

/// The database's refusal of a figure too large for its column: 22003 "numeric field overflow".
inline Fault numericOverflow(const QString& name)
{
    return Fault(400, QStringLiteral("numeric field overflow: %1").arg(name), QStringLiteral("22003"));
}

/// Passes a sent number on, or refuses one of kLargestShopAmount or more (either sign).
inline double withinShopBound(double d, const QString& name)
{
    if (std::abs(d) >= kLargestShopAmount)
        throw numericOverflow(name);
    return d;
}

/// A price, quantity, due, paid amount or net pay never goes below 0: refuses a negative one with 22023
/// "<name> must be a number not below 0". A booking carries its sign and is not read through this.
inline double notNegative(double d, const QString& name)
{
    if (d < 0)
        throw Fault(400, QStringLiteral("%1 must be a number not below 0").arg(name), QStringLiteral("22023"));
    return d == 0 ? 0.0 : d; // -0 is stored as 0
}

inline double notNegative(double d, const char* name)
{
    return notNegative(d, QString::fromLatin1(name));
}

/// Refuses a missing parameter and anything but a number, as invalid numeric input.
inline double numericArg(const QJsonObject& args, const char* name)
{
    if (const std::optional<double> d = sentNumber(args.value(QLatin1String(name))))
        return withinShopBound(*d, QLatin1String(name));
    throw invalidNumeric(QLatin1String(name));
}

/// Missing or null is 0; refuses anything else but a number (a blank text too), as invalid numeric input.
inline double numericArgOrZero(const QJsonObject& args, const char* name)
{
    const QJsonValue v = args.value(QLatin1String(name));
    if (v.isUndefined() || v.isNull())
        return 0;
    if (const std::optional<double> d = sentNumber(v))
        return withinShopBound(*d, QLatin1String(name));
    throw invalidNumeric(QLatin1String(name));
}

/// Missing, null or a blank text is 0; refuses anything else but a number, as invalid numeric input.
inline double numericOrZeroIfBlank(const QJsonValue& v, const QString& name)
{
    if (v.isUndefined() || v.isNull() || (v.isString() && v.toString().trimmed().isEmpty()))
        return 0;
    if (const std::optional<double> d = sentNumber(v))
        return withinShopBound(*d, name);
    throw invalidNumeric(name);
}

inline double numericArgOrZeroIfBlank(const QJsonObject& args, const char* name)
{
    return numericOrZeroIfBlank(args.value(QLatin1String(name)), QString::fromLatin1(name));
}

/// Missing or null is 0; refuses anything else but a number with 22P02 "<name> must be a number".
inline double numberOrZero(const QJsonValue& v, const QString& name)
{
    if (v.isUndefined() || v.isNull())
        return 0;
    if (const std::optional<double> d = sentNumber(v))
        return withinShopBound(*d, name);
    throw Fault(400, QStringLiteral("%1 must be a number").arg(name), QStringLiteral("22P02"));
}

inline double numberArgOrZero(const QJsonObject& args, const char* name)
{
    return numberOrZero(args.value(QLatin1String(name)), QString::fromLatin1(name));
}

/// The largest price or stock an item may have: it is multiplied into the shop's totals (stock value, PMRP), and
/// a figure this large would turn them into infinities no column can hold.
constexpr double kLargestItemAmount = 1e9;

/// An item's price or stock: missing or null is 0 unless required; refuses anything but a number and a negative
/// one with 22023 "<name> must be a number not below 0", and one of kLargestItemAmount or more with 22003
/// "numeric field overflow".
inline double itemAmountArg(const QJsonObject& args, const char* name, bool required)
{
    const QJsonValue v = args.value(QLatin1String(name));
    if ((v.isUndefined() || v.isNull()) && !required)
        return 0;
    const std::optional<double> d = sentNumber(v);
    if (!d || *d < 0)
        throw Fault(400, QStringLiteral("%1 must be a number not below 0").arg(QLatin1String(name)),
                    QStringLiteral("22023"));
    if (*d >= kLargestItemAmount)
        throw numericOverflow(QLatin1String(name));
    return *d;
}

// --- date parameters -----------------------------------------------------------------------------

/// A day from a date parameter whose text begins with the day in `format` ("yyyy-MM-dd" or "dd-MM-yyyy", digits in
/// full; a time may follow after a blank, "T" or "/"). Missing or blank is the server's today unless `required`.
/// A text that does not begin with a real calendar day is refused (22007 "invalid input syntax for type date").
inline QDate calendarDay(const QJsonObject& args, const char* name,
                         const QString& format = QStringLiteral("yyyy-MM-dd"), bool required = false)
{
    const QJsonValue v = args.value(QLatin1String(name));
    const QString text = v.isString() ? v.toString().trimmed() : QString();
    if (text.isEmpty() && (v.isUndefined() || v.isNull() || v.isString()) && !required)
        return QDate::currentDate();
    const QString dayPart = text.left(format.size());
    bool shaped
        = dayPart.size() == format.size() && (text.size() == format.size() || !text.at(format.size()).isDigit());
    for (qsizetype i = 0; shaped && i < format.size(); ++i)
        shaped = format.at(i).isLetter() ? dayPart.at(i).isDigit() : dayPart.at(i) == format.at(i);
    const QDate day = shaped ? QDate::fromString(dayPart, format) : QDate();
    if (!day.isValid())
        throw Fault(400, QStringLiteral("invalid input syntax for type date: \"%1\"").arg(QLatin1String(name)),
                    QStringLiteral("22007"));
    return day;
}

/// The day a money or stock step is booked on, read as `calendarDay` reads it (callers older than the day parameter
/// send none: the server's today). Refused, so no step is booked on a day that is not one or lies ahead: a day that
/// is none (22007), and one more than one after the server's today (22008; the day of slack covers a shop whose
/// clock is in a time zone ahead of the server's).
inline QDate bookingDay(const QJsonObject& args, const char* name, const QString& format = QStringLiteral("yyyy-MM-dd"),
                        bool required = false)
{
    const QDate day = calendarDay(args, name, format, required);
    if (QDate::currentDate().daysTo(day) > 1)
        throw Fault(400, QStringLiteral("date/time field value out of range: \"%1\"").arg(QLatin1String(name)),
                    QStringLiteral("22008"),
                    QStringLiteral("%1 is more than a day after the server's today.").arg(day.toString(Qt::ISODate)));
    return day;
}

/// Money amounts keep two decimals, stock amounts three, halves away from zero.
inline double round2(double v)
{
    return std::round(v * 100.0) / 100.0;
}

inline double round3(double v)
{
    return std::round(v * 1000.0) / 1000.0;
}

} // namespace localbackend
