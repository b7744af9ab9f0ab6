/*
 * Derives storage keys: an item id by cleaning its fields joined with no separator, and a supplier
 * key by dropping each white-space character and lower-casing the rest.
 */
#include "items/item_id.h"

#include "counter/counter_search.h"

QString ItemId::build(const QString& name, const QString& strength, const QString& form, const QString& size,
                      const QString& unit)
{
    return CounterSearch::cleanQuery(name + strength + form + size + unit);
}

QString ItemId::supplierKey(const QString& company)
{
    QString out;
    out.reserve(company.size());
    for (const QChar c : company) {
        if (!c.isSpace())
            out += c;
    }
    return out.toLower();
}
