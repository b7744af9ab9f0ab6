#include "utils/amounts.h"

#include <QLocale>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

/// Rounds through the exact decimal expansion of the double, the way a fixed-point text conversion does, so
/// that 1.0005 (stored as 1.000499999...) becomes 1.0 and not 1.001.
double roundDecimals(double value, int decimals)
{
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

QString Amounts::numberText(double value)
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

QString Amounts::twoDecimals(double value)
{
    const double v = roundDecimals(value, 2);
    return QString::number(v == 0 ? 0.0 : v, 'f', 2);
}
