#include "shared/amounts.h"

#include "common/json_number.h"

#include <QLocale>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

/// How toInt and toDouble read a value: nothing (invalid, null or a bool counts as 0), a whole number, a
/// floating-point number, or anything else, read as text.
enum class ValueKind { None, Integer, Floating, Text };

ValueKind kindOf(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return ValueKind::None;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
        return ValueKind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return ValueKind::Floating;
    case QMetaType::Bool:
        return ValueKind::None;
    default:
        return ValueKind::Text;
    }
}

/// Rounds through the exact decimal expansion of the double, the way a fixed-point text conversion does, so
/// that 1.0005 (stored as 1.000499999...) becomes 1.0 and not 1.001.
double roundDecimals(double value, int decimals)
{
    // From 2^53 on every double is a whole number, so there is nothing to round; its fixed-point text would also
    // not fit the buffer below, and the cut text would read back as another, far smaller number.
    if (!std::isfinite(value) || std::fabs(value) >= 9007199254740992.0)
        return value;
    // printf rounds the exact binary value to nearest; only an exact tie needs the away-from-zero rule, and a
    // tie is only possible when the value has no more binary digits than the cut keeps.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals + 25, value);
    const char* dot = std::strchr(buf, '.');
    bool tie = dot != nullptr && dot[decimals + 1] == '5';
    if (tie) {
        for (const char* p = dot + decimals + 2; *p; ++p) {
            if (*p != '0') {
                tie = false;
                break;
            }
        }
    }
    const double scale = std::pow(10.0, decimals);
    if (tie) {
        // An exact half: away from zero.
        std::snprintf(buf, sizeof buf, "%.*f", decimals, value + (value > 0 ? 0.5 : -0.5) / scale);
        return std::strtod(buf, nullptr);
    }
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return std::strtod(buf, nullptr);
}

QString trimmedDecimals(double value, int decimals)
{
    if (!std::isfinite(value))
        return QString::number(value);
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    QString text = QString::number(roundDecimals(value, decimals), 'f', decimals);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // A value that rounds to nothing is 0, whatever its sign.
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

/// How far, in thousandths, a product of three-decimal figures may land off its exact value in binary. Far above
/// that noise, far below a thousandth that a figure could really hold.
constexpr double kThousandthHair = 1e-7;

} // namespace

double Amounts::cleanSale(double value)
{
    if (!std::isfinite(value))
        return value;
    if (value == 0 || std::fabs(value) < 0.0005)
        return 0.0;
    const double r = roundDecimals(value, 3);
    return r == 0 ? 0.0 : r;
}

double Amounts::cleanMoney(double value)
{
    if (!std::isfinite(value) || !(value > 0))
        return 0.0;
    return roundDecimals(value, 2);
}

double Amounts::floorThousandth(double value)
{
    return std::floor(value * 1000.0 + kThousandthHair) / 1000.0;
}

double Amounts::ceilThousandth(double value)
{
    return std::ceil(value * 1000.0 - kThousandthHair) / 1000.0;
}

double Amounts::truncThousandth(double value)
{
    return std::trunc(value * 1000.0) / 1000.0;
}

bool Amounts::parse(const QString& text, double* out)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    if (out)
        *out = v;
    return true;
}

double Amounts::parseOr(const QString& text, double fallback)
{
    double v = 0;
    return parse(text, &v) ? v : fallback;
}

QString Amounts::capWholeDigits(const QString& text)
{
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    if (start < text.size() && (text.at(start) == u'-' || text.at(start) == u'+'))
        ++start;
    qsizetype end = start;
    while (end < text.size() && text.at(end) >= u'0' && text.at(end) <= u'9')
        ++end;
    if (end - start <= kMaxWholeDigits)
        return text;
    QString out = text;
    out.remove(start + kMaxWholeDigits, end - start - kMaxWholeDigits);
    return out;
}

bool Amounts::parseCapped(const QString& text, double* out)
{
    double v = 0;
    if (!parse(text, &v) || std::fabs(v) >= std::pow(10.0, kMaxWholeDigits))
        return false;
    if (out)
        *out = v;
    return true;
}

QString Amounts::moneyText(double value)
{
    const double v = roundDecimals(value, 2);
    return QString::number(v == 0 ? 0.0 : v, 'f', 2);
}

QString Amounts::groupedTotal(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    QString text = moneyText(value);
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative)
        text.remove(0, 1);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    for (qsizetype i = point - 3; i > 0; i -= 3)
        text.insert(i, QLatin1Char(','));
    return negative ? QLatin1Char('-') + text : text;
}

qint64 Amounts::toInt(const QVariant& value)
{
    switch (kindOf(value)) {
    case ValueKind::None:
        return 0;
    case ValueKind::Integer:
        return value.toLongLong();
    case ValueKind::Floating: {
        const double d = value.toDouble();
        return std::isfinite(d) ? qint64(std::trunc(d)) : 0;
    }
    case ValueKind::Text:
        break;
    }
    bool ok = false;
    const qint64 v = value.toString().trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

std::optional<double> Amounts::read(const QJsonValue& value)
{
    return readJsonNumber(value);
}

bool Amounts::holdsWholeNumber(const QVariant& value)
{
    return kindOf(value) == ValueKind::Integer;
}

double Amounts::toDouble(const QVariant& value)
{
    switch (kindOf(value)) {
    case ValueKind::None:
        return 0;
    case ValueKind::Integer:
    case ValueKind::Floating:
        return value.toDouble();
    case ValueKind::Text:
        break;
    }
    double out = 0;
    return parse(value.toString(), &out) ? out : 0;
}

QString Amounts::cardPrice(const QVariant& value)
{
    const double x = toDouble(value);
    if (x == std::floor(x) && std::fabs(x) < 1e15)
        return QString::number(qint64(x));
    return QString::number(x, 'f', 2);
}

QString Amounts::shortEcho(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    // A sum such as 7 - 0.7 lands a hair off 6.3; such a hair does not make a second decimal.
    constexpr double hair = 1e-9;
    if (std::fabs(value - std::round(value)) < hair && std::fabs(value) < 1e15)
        return QString::number(qint64(std::round(value)));
    const double tenfold = value * 10;
    if (std::fabs(tenfold - std::round(tenfold)) < hair)
        return QString::number(value, 'f', 1);
    return QString::number(value, 'f', 2);
}

QString Amounts::reportText(double value)
{
    return trimmedDecimals(value, 3);
}

QString Amounts::historyText(double value)
{
    return trimmedDecimals(value, 2);
}

QString Amounts::inputEcho(double value)
{
    if (value == 0)
        return QStringLiteral("0.0"); // also -0
    if (!std::isfinite(value))
        return QString::number(value);
    // Fixed notation: a large amount is written out in full (2500000.0), never as an exponent.
    QString s = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!s.contains(u'.'))
        s += QStringLiteral(".0");
    return s;
}

QString Amounts::quantityText(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    // Fifteen significant digits hide a binary hair (0.1 + 0.2 shows 0.3); the exponent form of small and large
    // values is written out instead.
    QString s = QString::number(value, 'g', 15);
    if (s.contains(u'e'))
        s = QString::number(value, 'f', QLocale::FloatingPointShortest);
    return s;
}

QString Amounts::recordText(double value)
{
    return inputEcho(value);
}

QString Amounts::purchaseFigure(double value)
{
    return QString::number(value, 'f', 3);
}

QString Amounts::listAmount(double value)
{
    return QString::number(value, 'f', 2);
}

QString Amounts::receiptAmount(double value)
{
    return listAmount(value);
}

QString Amounts::percentFigure(double value)
{
    return listAmount(value);
}

QString Amounts::wholeFigure(double value)
{
    return QString::number(value, 'f', 0);
}

QString Amounts::dialogFigure(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return text;
    return dialogFigure(v);
}

QString Amounts::dialogFigure(double v)
{
    if (!std::isfinite(v))
        return QString::number(v);
    QString s = QString::number(v, 'f', 3);
    // Trailing zeros go, then a point left bare; "0.000" is "0".
    while (s.contains(u'.') && s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.'))
        s.chop(1);
    return s;
}
