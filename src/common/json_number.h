#pragma once

#include <QJsonValue>
#include <QString>

#include <cmath>
#include <optional>

/// The one reading of a number that arrives in JSON, shared by the program (rows the server answers) and the local
/// server (parameters a client sends): a finite JSON number, or text that reads as one with blanks around it
/// allowed ("120.0", " 7 "). Nothing for anything else: missing, null, true, another type, text that is no number,
/// an infinity or NaN.
inline std::optional<double> readJsonNumber(const QJsonValue& value)
{
    double d = 0;
    bool ok = false;
    if (value.isDouble()) {
        d = value.toDouble();
        ok = true;
    } else if (value.isString()) {
        d = value.toString().trimmed().toDouble(&ok);
    }
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}
