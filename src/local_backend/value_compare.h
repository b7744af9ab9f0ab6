#pragma once

#include "local_backend/column_path.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace localbackend {

/// How values of a column compare: numerically for numeric columns, by time for time stamps,
/// as text otherwise; values reached through a JSON path compare as text unless both are numbers.
class ValueCompare
{
public:
    static std::optional<double> number(const QJsonValue& value);
    static std::optional<double> number(const QString& text);
    static std::optional<bool> boolean(const QString& text);
    static std::optional<QDateTime> timestamp(const QString& text);
    /// The time stamp text the server answers with: UTC, "+00:00".
    static QString timestampText(const QDateTime& time);

    /// Orders two row values by the rules above; nulls are handled by the caller.
    static int compare(const QJsonValue& a, const QJsonValue& b, const ColumnPath& path);
};

} // namespace localbackend
