#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cmath>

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
