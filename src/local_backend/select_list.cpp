/*
 * Turns a select text into a list of items and applies that list to stored rows. parse splits the
 * text at top-level commas and refuses embedded relations with a PGRST200 fault. For each item it
 * keeps an optional alias and cast. project builds each answer row from those items, and
 * plainColumns reports when the list maps straight onto table columns. The list keeps a pointer to
 * the TableDecl it was parsed against, so that table must outlive it.
 */
#include "local_backend/select_list.h"

#include "local_backend/local_backend.h"
#include "local_backend/row_filter.h"
#include "local_backend/value_compare.h"

#include <QMap>

namespace localbackend {

SelectList SelectList::parse(const QString& text, const TableDecl& table)
{
    SelectList list;
    list.m_table = &table;
    const QString trimmed = text.trimmed();
    // Text holding only whitespace also falls back to a lone star item.
    if (trimmed.isEmpty()) {
        list.m_items.append(Item { true, std::nullopt, {}, {} });
        return list;
    }
    for (const QString& raw : RowFilter::splitTopLevel(trimmed)) {
        QString itemText = raw.trimmed();
        if (itemText.isEmpty())
            continue;
        // A parenthesis marks an embedded resource. The relation reported is the text before "("
        // that follows its last ':', so "x:orders(id)" reports "orders".
        if (itemText.contains(QLatin1Char('('))) {
            const QString relation = itemText.left(itemText.indexOf(QLatin1Char('('))).section(QLatin1Char(':'), -1);
            throw Fault(400,
                        QStringLiteral("Could not find a relationship between '%1' and '%2' in the schema cache")
                            .arg(table.name, relation),
                        QStringLiteral("PGRST200"));
        }
        if (itemText == QLatin1String("*")) {
            list.m_items.append(Item { true, std::nullopt, {}, {} });
            continue;
        }
        Item item;
        const qsizetype castAt = itemText.lastIndexOf(QStringLiteral("::"));
        // The last "::" is the cast, and castAt must be above 0: "amount::text" gives cast "text"
        // and path text "amount", while a text starting with "::" keeps no cast.
        if (castAt > 0) {
            item.cast = itemText.mid(castAt + 2).trimmed().toLower();
            itemText = itemText.left(castAt);
        }
        const qsizetype colon = itemText.indexOf(QLatin1Char(':'));
        QString alias;
        // With the cast already cut off, the first ':' separates alias from path, so
        // "total:data->>dpr" names the value "total". A ':' at position 0 is not taken as an
        // alias.
        if (colon > 0) {
            alias = itemText.left(colon).trimmed();
            itemText = itemText.mid(colon + 1).trimmed();
        }
        item.path = ColumnPath::parse(itemText, table);
        item.name = alias.isEmpty() ? item.path->outputName() : alias;
        list.m_items.append(item);
    }
    return list;
}

QJsonObject SelectList::project(const QJsonObject& row) const
{
    QJsonObject out;
    for (const Item& item : m_items) {
        if (item.star) {
            for (const ColumnDecl& c : m_table->columns)
                out.insert(c.name, row.value(c.name).isUndefined() ? QJsonValue() : row.value(c.name));
            continue;
        }
        QJsonValue v = item.path->eval(row);
        // A null value stays null under any cast. A number cast of a value ValueCompare cannot
        // read as a number yields null, and a cast name not listed here leaves the value
        // unchanged.
        if (!item.cast.isEmpty() && !v.isNull()) {
            if (item.cast == QLatin1String("text") || item.cast == QLatin1String("varchar"))
                v = ColumnPath::asText(v);
            else if (item.cast.startsWith(QLatin1String("int")) || item.cast == QLatin1String("bigint")
                     || item.cast == QLatin1String("numeric") || item.cast.startsWith(QLatin1String("float")))
                v = ValueCompare::number(v) ? QJsonValue(*ValueCompare::number(v)) : QJsonValue();
        }
        // An item with the same name as an earlier one overwrites it.
        out.insert(item.name, v);
    }
    return out;
}

std::optional<QList<QPair<QString, int>>> SelectList::plainColumns() const
{
    QMap<QString, int> byKey;
    const auto columnIndex = [this](const QString& name) {
        for (int i = 0; i < int(m_table->columns.size()); ++i) {
            if (m_table->columns.at(i).name == name)
                return i;
        }
        return -1;
    };
    for (const Item& item : m_items) {
        if (item.star) {
            for (int i = 0; i < int(m_table->columns.size()); ++i)
                byKey.insert(m_table->columns.at(i).name, i);
            continue;
        }
        // A JSON path or a cast makes the value something other than the stored column, so the
        // whole list counts as not plain.
        if (item.path->hasPath() || !item.cast.isEmpty())
            return std::nullopt;
        const int i = columnIndex(item.path->column());
        // A path naming a column that is not in the declaration (index -1) also makes the list not
        // plain.
        if (i < 0)
            return std::nullopt;
        byKey.insert(item.name, i);
    }
    QList<QPair<QString, int>> out;
    for (auto it = byKey.constBegin(); it != byKey.constEnd(); ++it)
        out.append({ it.key(), it.value() });
    return out;
}

} // namespace localbackend
