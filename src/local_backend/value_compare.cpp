/*
 * Parses and orders the values rows hold. Text is read as a number, a boolean or a time stamp, and
 * time stamps are written back as UTC text. compare picks the ordering from the column's declared
 * type and falls back to case-sensitive text when a value cannot be read as that type. Time stamps
 * are normalised to UTC through timestamp(), so two offsets naming the same instant compare equal.
 */
#include "local_backend/value_compare.h"

#include "common/json_number.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace localbackend {

std::optional<double> ValueCompare::number(const QJsonValue& value)
{
    return readJsonNumber(value);
}

std::optional<double> ValueCompare::number(const QString& text)
{
    return readJsonNumber(QJsonValue(text));
}

std::optional<bool> ValueCompare::boolean(const QString& text)
{
    // Only these spellings count, after trimming and lower-casing; any other text, empty included,
    // gives nullopt rather than a guess.
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("t") || t == QLatin1String("1") || t == QLatin1String("yes"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("f") || t == QLatin1String("0") || t == QLatin1String("no"))
        return false;
    return std::nullopt;
}

std::optional<QDateTime> ValueCompare::timestamp(const QString& text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // A space at index 10 separates date and time in server-style text; Qt's ISO parser needs a
    // 'T' there.
    if (t.size() > 10 && t.at(10) == QLatin1Char(' '))
        t[10] = QLatin1Char('T');
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    // The second parse runs only when the first fails, so a text already carrying a full offset is
    // never rewritten.
    if (!dt.isValid()) {
        // Postgres writes offsets as "+00"; Qt wants "+00:00".
        static const QRegularExpression shortOffset(QStringLiteral("([+-]\\d\\d)$"));
        QString fixed = t;
        fixed.replace(shortOffset, QStringLiteral("\\1:00"));
        dt = QDateTime::fromString(fixed, Qt::ISODateWithMs);
    }
    if (!dt.isValid())
        return std::nullopt;
    // A time without an offset is read in the server's zone, UTC.
    if (dt.timeSpec() == Qt::LocalTime)
        dt.setTimeZone(QTimeZone::utc());
    // Every result is in UTC, so compare can order two time stamps by their milliseconds since the
    // epoch.
    return dt.toUTC();
}

QString ValueCompare::timestampText(const QDateTime& time)
{
    const QDateTime utc = time.toUTC();
    const QString base = utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    const int ms = utc.time().msec();
    // Milliseconds are padded to three digits: 5 ms gives ".005+00:00", and 0 ms gives no fraction
    // at all.
    return ms ? base + QStringLiteral(".%1+00:00").arg(ms, 3, 10, QLatin1Char('0')) : base + QStringLiteral("+00:00");
}

int ValueCompare::compare(const QJsonValue& a, const QJsonValue& b, const ColumnPath& path)
{
    // Three-way result built from < alone: -1, 0 or 1.
    const auto three = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    if (!path.hasPath()) {
        switch (path.decl().type) {
        case ColumnType::Int:
        case ColumnType::Numeric: {
            const auto x = number(a);
            const auto y = number(b);
            // If either value fails to read as a number, the switch breaks and both values are
            // compared as text instead.
            if (x && y)
                return three(*x, *y);
            break;
        }
        case ColumnType::Bool:
            // A value that is not a JSON bool reads as false here, and false orders before true.
            return three(a.toBool(), b.toBool());
        case ColumnType::Timestamptz: {
            const auto x = timestamp(a.toString());
            const auto y = timestamp(b.toString());
            if (x && y)
                return three(x->toMSecsSinceEpoch(), y->toMSecsSinceEpoch());
            break;
        }
        default:
            break;
        }
    } else if (a.isDouble() && b.isDouble()) {
        return three(a.toDouble(), b.toDouble());
    }
    const QString x = ColumnPath::asText(a).toString();
    const QString y = ColumnPath::asText(b).toString();
    // QString::compare may return any negative or positive number; comparing it with 0 narrows the
    // result to -1, 0 or 1.
    return three(QString::compare(x, y, Qt::CaseSensitive), 0);
}

} // namespace localbackend
