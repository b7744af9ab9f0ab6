/*
 * Splits a raw query on "&", then each part at its first "=", and keeps the decoded name/value
 * pairs in arrival order; contains and value scan that list from the front.
 */
#include "local_backend/query_string.h"

namespace localbackend {

QueryString::QueryString(const QByteArray& raw)
{
    // Empty parts, as in "a=1&&b", are skipped. A part without "=" such as "b" gives a name with
    // an empty value. In "x=a=b" only the first "=" splits, so the value is "a=b".
    for (const QByteArray& part : raw.split('&')) {
        if (part.isEmpty())
            continue;
        const qsizetype eq = part.indexOf('=');
        const QByteArray name = eq < 0 ? part : part.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : part.mid(eq + 1);
        m_items.append({ decode(name), decode(value) });
    }
}

bool QueryString::contains(const QString& name) const
{
    for (const auto& item : m_items) {
        if (item.first == name)
            return true;
    }
    return false;
}

// Duplicate names are all kept, and this returns the first match. A missing name also gives an
// empty string, so contains is needed to tell it from an empty value.
QString QueryString::value(const QString& name) const
{
    for (const auto& item : m_items) {
        if (item.first == name)
            return item.second;
    }
    return {};
}

QString QueryString::decode(const QByteArray& part)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
}

} // namespace localbackend
