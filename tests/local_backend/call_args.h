#pragma once

// Procedure arguments as the local backend tests vary them: a known good call with one argument changed.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

/// `args` with `name` set to `value`.
inline QJsonObject with(QJsonObject args, const QString& name, const QJsonValue& value)
{
    args.insert(name, value);
    return args;
}
