#pragma once

#include "core_export.h"

#include <QJsonValue>
#include <QString>
#include <QVariant>

/// The one place that decides how a JSON or variant value is written as text.
///
/// of(): exact, for filters, keys and logs. Strings as they are, booleans as true/false, whole numbers below
/// 2^53 without a fraction, other numbers in the shortest form that reads back to the same double, arrays and
/// objects as compact JSON, null as `nullText`.
///
/// shown(): for people. The same, except that numbers keep 15 significant digits, so that the binary noise of
/// a sum (0.30000000000000004) does not show.
class CORVANTA_CORE_EXPORT ValueText
{
public:
    static QString of(const QJsonValue& value, const QString& nullText = {});
    static QString of(const QVariant& value, const QString& nullText = {});
    static QString shown(const QJsonValue& value, const QString& nullText = {});
    static QString shown(const QVariant& value, const QString& nullText = {});

    static QString number(double value);
    static QString shownNumber(double value);
};
