/*
 * Converts a printer record to and from JSON. toJsonText() writes the three fields in a fixed
 * order. fromJsonText() parses the text, rejects anything that is not an object and hands the
 * object to fromJson(), which requires all three keys to hold strings.
 */
#include "printing/corvanta_printer_device.h"

#include "printing/print_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

CorvantaPrinterDevice::CorvantaPrinterDevice(QString name, QString type, QString address)
    : name(std::move(name))
    , type(std::move(type))
    , address(std::move(address))
{
}

QJsonObject CorvantaPrinterDevice::toJson() const
{
    return QJsonObject { { "name", name }, { "type", type }, { "address", address } };
}

QByteArray CorvantaPrinterDevice::toJsonText() const
{
    // QJsonObject sorts its keys; the stored text keeps the record's own order.
    const auto quoted = [](const QString& s) {
        // Each value is escaped by writing a one-element array and dropping the brackets: the
        // array ["a\"b"] leaves "a\"b" with its quotes and escapes intact.
        QByteArray v = QJsonDocument(QJsonArray { s }).toJson(QJsonDocument::Compact);
        return v.mid(1, v.size() - 2);
    };
    return "{\"name\":" + quoted(name) + ",\"type\":" + quoted(type) + ",\"address\":" + quoted(address) + "}";
}

CorvantaPrinterDevice CorvantaPrinterDevice::fromJson(const QJsonObject& json)
{
    // A missing key gives an undefined value, which is not a string, so absent keys and non-text
    // values throw alike. The message names the first failing key in the order name, type,
    // address.
    for (const char* key : { "name", "type", "address" }) {
        if (!json.value(QLatin1String(key)).isString())
            throw PrintError(QStringLiteral("Printer record lacks the text field \"%1\"").arg(QLatin1String(key)));
    }
    return CorvantaPrinterDevice(json.value("name").toString(), json.value("type").toString(),
                                 json.value("address").toString());
}

CorvantaPrinterDevice CorvantaPrinterDevice::fromJsonText(const QByteArray& text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    // Malformed text throws with the parser's message before the shape of the document is checked.
    if (error.error != QJsonParseError::NoError)
        throw PrintError(QStringLiteral("Printer record is not valid JSON: %1").arg(error.errorString()));
    if (!doc.isObject())
        throw PrintError(QStringLiteral("Printer record is not a JSON object"));
    return fromJson(doc.object());
}
