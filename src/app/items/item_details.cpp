/*
 * Turns item details into JSON in the shape chosen by mode. A table keeps a row when either
 * trimmed text is non-empty, so a row with only a property is still written.
 */
#include "items/item_details.h"

#include <QJsonArray>

QJsonObject ItemDetails::toJson() const
{
    if (mode == Mode::Plain)
        return { { QStringLiteral("mode"), QStringLiteral("plain") }, { QStringLiteral("text"), plainText } };
    QJsonArray out;
    for (const Row& row : rows) {
        const QString property = row.property.trimmed();
        const QString value = row.value.trimmed();
        if (property.isEmpty() && value.isEmpty())
            continue;
        out.append(QJsonObject { { QStringLiteral("property"), property }, { QStringLiteral("value"), value } });
    }
    return { { QStringLiteral("mode"), QStringLiteral("table") }, { QStringLiteral("rows"), out } };
}
