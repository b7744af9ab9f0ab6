/*
 * Parses a reference such as `data->'isr'->>x` into a column, a list of keys and a flag for text
 * output, and checks the column against the table. `evalRaw` walks the row's JSON by object key or
 * array index and turns every miss into null. `eval` converts that result with `asText` when the
 * last arrow was `->>`. `canonicalText` rebuilds the reference without the keys' quotes.
 */
#include "local_backend/column_path.h"

#include "local_backend/local_backend.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <limits>

namespace localbackend {

ColumnPath ColumnPath::parse(const QString& text, const TableDecl& table)
{
    ColumnPath p;
    const QString trimmed = text.trimmed();
    // The first `->` ends the column name. Spaces around an arrow are not trimmed, so they stay
    // part of the column name or key.
    qsizetype pos = trimmed.indexOf(QStringLiteral("->"));
    p.m_column = pos < 0 ? trimmed : trimmed.left(pos);
    while (pos >= 0) {
        // A `->>` is a `->` followed by `>`. Only the last key's arrow counts: `a->>b->c` yields
        // JSON. Example: for `data->'isr'->>x`, the column is `data`, the keys are `isr` and `x`,
        // and the text flag is set.
        bool isText = pos + 2 < trimmed.size() && trimmed.at(pos + 2) == QLatin1Char('>');
        const qsizetype keyStart = pos + (isText ? 3 : 2);
        const qsizetype next = trimmed.indexOf(QStringLiteral("->"), keyStart);
        QString key = trimmed.mid(keyStart, next < 0 ? -1 : next - keyStart);
        // One pair of enclosing single quotes is dropped. A key cannot itself hold `->`, since
        // that always starts the next key.
        if (key.size() >= 2 && key.startsWith(QLatin1Char('\'')) && key.endsWith(QLatin1Char('\'')))
            key = key.mid(1, key.size() - 2);
        // Keys are bound as SQL values inside a JSON path; quotes and backslashes would end it.
        if (key.isEmpty() || key.contains(QLatin1Char('"')) || key.contains(QLatin1Char('\\')))
            throw Fault(400, QStringLiteral("failed to parse column path (%1)").arg(text), QStringLiteral("PGRST100"));
        p.m_keys.append(key);
        p.m_lastIsText = isText;
        pos = next;
    }
    // The column is resolved only after every key has parsed, so a bad key is reported (PGRST100)
    // before an unknown column (42703).
    p.m_decl = table.column(p.m_column);
    if (!p.m_decl) {
        throw Fault(400, QStringLiteral("column %1.%2 does not exist").arg(table.name, p.m_column),
                    QStringLiteral("42703"));
    }
    return p;
}

QString ColumnPath::canonicalText() const
{
    QString text = m_column;
    for (qsizetype i = 0; i < m_keys.size(); ++i)
        text += (i + 1 == m_keys.size() && m_lastIsText ? QStringLiteral("->>") : QStringLiteral("->")) + m_keys.at(i);
    return text;
}

QJsonValue ColumnPath::eval(const QJsonObject& row) const
{
    const QJsonValue v = evalRaw(row);
    return m_lastIsText ? asText(v) : v;
}

QJsonValue ColumnPath::evalRaw(const QJsonObject& row) const
{
    // A column missing from the row reads as null, like a SQL null.
    QJsonValue v = row.value(m_column);
    if (v.isUndefined())
        v = QJsonValue::Null;
    if (m_keys.isEmpty())
        return v;
    for (const QString& key : m_keys) {
        if (v.isObject()) {
            v = v.toObject().value(key);
        } else if (v.isArray()) {
            // An array takes a key only as a non-negative integer below its size; `-1` or `x`
            // gives null rather than counting from the end.
            bool ok = false;
            const int index = key.toInt(&ok);
            const QJsonArray a = v.toArray();
            v = ok && index >= 0 && index < a.size() ? a.at(index) : QJsonValue();
        } else {
            // A key applied to a scalar or to null gives null.
            v = QJsonValue();
        }
        if (v.isUndefined())
            v = QJsonValue::Null;
    }
    return v;
}

QJsonValue ColumnPath::asText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QJsonValue::Null;
    case QJsonValue::String:
        return value;
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        constexpr qint64 kNotInteger = std::numeric_limits<qint64>::min();
        // Whole numbers within qint64 print without a fraction: 3.0 gives `3`.
        if (const qint64 i = value.toInteger(kNotInteger); i != kNotInteger)
            return QString::number(i);
        const double d = value.toDouble();
        if (d == static_cast<double>(static_cast<qint64>(d)) && qAbs(d) < 1e15)
            return QString::number(static_cast<qint64>(d));
        // Fifteen significant digits hide binary noise: 0.1 + 0.2 prints as `0.3`.
        return QString::number(d, 'g', 15);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return QJsonValue::Null;
}

} // namespace localbackend
