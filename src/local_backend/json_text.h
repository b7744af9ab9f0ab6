#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace localbackend {

/// Writes JSON text straight onto a buffer: a read's answer of a thousand rows costs a fraction of what building
/// it as one JSON document first does. Numbers and escapes are written as QJsonDocument writes them.
namespace JsonText {
void appendString(QByteArray& out, const QString& text);
void appendValue(QByteArray& out, const QJsonValue& value);
void appendObject(QByteArray& out, const QJsonObject& object);
} // namespace JsonText

} // namespace localbackend
