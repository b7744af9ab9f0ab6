/*
 * Writes JSON and variant values as text through two walkers that differ only in the number
 * formatter passed in: number for exact text and shownNumber for display.
 */
#include "backend/value_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cmath>

namespace {

// Every whole number below this is exactly a double, and is written without a fraction or exponent.
constexpr double kExactWhole = 9007199254740992.0; // 2^53

// Arrays and objects become compact JSON; Null and Undefined return nullText.
QString text(const QJsonValue& value, const QString& nullText, QString (*number)(double))
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        return number(value.toDouble());
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return nullText;
}

// Integer types print in full without passing through double, so values above 2^53 keep every
// digit. Maps, lists and JSON containers go through QJsonValue into JSON form, and any other type
// uses QVariant::toString.
QString text(const QVariant& value, const QString& nullText, QString (*number)(double))
{
    // Checked first, so a null QVariant of any type writes as nullText.
    if (value.isNull() || !value.isValid())
        return nullText;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        return QString::number(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return number(value.toDouble());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::QJsonValue:
        return text(value.toJsonValue(), nullText, number);
    case QMetaType::QVariantMap:
    case QMetaType::QVariantList:
    case QMetaType::QJsonObject:
    case QMetaType::QJsonArray:
        return text(QJsonValue::fromVariant(value), nullText, number);
    default:
        return value.toString();
    }
}

} // namespace

QString ValueText::number(double value)
{
    // The magnitude is below 2^53, so the cast to qint64 is exact. Example: 3.0 gives 3, and 2.5
    // goes to the shortest form, 2.5.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < kExactWhole)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString ValueText::shownNumber(double value)
{
    // Example: 0.1 + 0.2 gives 0.3 with 15 digits; whole numbers below 1e15 print as integers.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', 15);
}

QString ValueText::of(const QJsonValue& value, const QString& nullText)
{
    return text(value, nullText, &number);
}

QString ValueText::of(const QVariant& value, const QString& nullText)
{
    return text(value, nullText, &number);
}

QString ValueText::shown(const QJsonValue& value, const QString& nullText)
{
    return text(value, nullText, &shownNumber);
}

QString ValueText::shown(const QVariant& value, const QString& nullText)
{
    return text(value, nullText, &shownNumber);
}
