/*
 * Writes JSON text straight into a byte buffer. appendObject writes braces around comma-separated
 * pairs, passing each key to appendString and each value to appendValue. appendValue writes
 * booleans, numbers, strings and null itself, and hands arrays and nested objects to
 * QJsonDocument's compact writer. Strings are escaped byte by byte over their UTF-8 form.
 */
#include "local_backend/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <cmath>
#include <limits>

namespace localbackend {

void JsonText::appendString(QByteArray& out, const QString& text)
{
    out += '"';
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        // The cases are all ASCII, so the signed char works here. Bytes of 0x80 and above fall to
        // default, and the unsigned copy u, being at least 0x20, keeps them verbatim.
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (u < 0x20) {
                out += "\\u00";
                out += hex[u >> 4];
                out += hex[u & 0xf];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void JsonText::appendObject(QByteArray& out, const QJsonObject& row)
{
    out += '{';
    bool first = true;
    // The first flag puts a comma before every pair but the first, so an empty object is written
    // as {}.
    for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
        if (!first)
            out += ',';
        first = false;
        appendString(out, it.key());
        out += ':';
        appendValue(out, it.value());
    }
    out += '}';
}

void JsonText::appendValue(QByteArray& out, const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Bool:
        out += v.toBool() ? "true" : "false";
        break;
    case QJsonValue::Double: {
        // Whole numbers in digits, others in the shortest form that reads back the same, as QJsonDocument
        // writes them.
        constexpr qint64 kNotWhole = std::numeric_limits<qint64>::min();
        // toInteger answers the fallback when the double has a fraction or lies outside qint64, so
        // kNotWhole marks "not whole". For example 3.0 is written as 3 and 0.1 as 0.1. NaN and
        // infinity become null, since JSON has no spelling for them.
        const qint64 whole = v.toInteger(kNotWhole);
        const double d = v.toDouble();
        if (whole != kNotWhole)
            out += QByteArray::number(whole);
        else if (std::isfinite(d))
            out += QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
        else
            out += "null";
        break;
    }
    case QJsonValue::String:
        appendString(out, v.toString());
        break;
    case QJsonValue::Array:
        out += QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
        break;
    case QJsonValue::Object:
        out += QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
        break;
    // Null and Undefined values both land here and are written as null.
    default:
        out += "null";
    }
}

} // namespace localbackend
