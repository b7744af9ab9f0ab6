#pragma once

#include "local_backend/local_backend.h"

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

/// A numeric parameter (or a field of one): a number, or a numeric text ("120.0") as the database casts it;
/// absent, null or blank is 0; anything else is refused as the database refuses it.
inline double numericValue(const QJsonValue& v, const QString& name)
{
    if (v.isUndefined() || v.isNull())
        return 0;
    if (v.isDouble() && std::isfinite(v.toDouble()))
        return v.toDouble();
    if (v.isString()) {
        const QString text = v.toString().trimmed();
        if (text.isEmpty())
            return 0;
        bool ok = false;
        const double d = text.toDouble(&ok);
        if (ok && std::isfinite(d))
            return d;
    }
    throw Fault(400, QStringLiteral("invalid input syntax for type numeric: \"%1\"").arg(name),
                QStringLiteral("22P02"));
}

inline double numericArg(const QJsonObject& args, const char* name)
{
    return numericValue(args.value(QLatin1String(name)), QString::fromLatin1(name));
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
