#pragma once

#include "core_export.h"

#include <QJsonObject>
#include <QString>

/// A printer the program sends receipts and labels to, as kept in the selected-printer preference.
class CORVANTA_CORE_EXPORT CorvantaPrinterDevice
{
public:
    CorvantaPrinterDevice() = default;
    CorvantaPrinterDevice(QString name, QString type, QString address);

    QString name;
    QString type; // "usb", "bluetooth", "wifi", "parallel" or "windows"
    QString address; // spooler printer name, or "host", "host:port" or "[IPv6]:port" of a TCP printer

    /// {"name", "type", "address"} in that order.
    QByteArray toJsonText() const;
    QJsonObject toJson() const;
    /// Throws PrintError unless all three keys hold text.
    static CorvantaPrinterDevice fromJson(const QJsonObject& json);
    /// Throws PrintError for text that is not such a JSON object.
    static CorvantaPrinterDevice fromJsonText(const QByteArray& text);

    bool operator==(const CorvantaPrinterDevice&) const = default;
};
