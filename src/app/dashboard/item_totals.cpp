#include "dashboard/item_totals.h"

#include "backend/value_text.h"
#include "shared/amounts.h"

#include <QHash>
#include <QJsonObject>

#include <algorithm>

namespace {

void add(ItemTotal& total, const QJsonObject& row)
{
    total.qty += Amounts::toInt(row.value(QStringLiteral("qty")).toVariant());
    total.bby += Amounts::toDouble(row.value(QStringLiteral("bby")).toVariant());
    total.bmp += Amounts::toDouble(row.value(QStringLiteral("bmp")).toVariant());
    total.csp += Amounts::toDouble(row.value(QStringLiteral("csp")).toVariant());
}

} // namespace

QList<ItemTotal> ItemTotals::sum(const QJsonArray& rows)
{
    QList<ItemTotal> totals;
    QHash<QString, qsizetype> index;
    for (const QJsonValue& v : rows) {
        const QJsonObject row = v.toObject();
        const QString id = ValueText::of(row.value(QStringLiteral("item_id")));
        auto it = index.constFind(id);
        if (it == index.constEnd()) {
            ItemTotal fresh;
            fresh.itemId = id;
            fresh.name = ValueText::of(row.value(QStringLiteral("ans")));
            it = index.insert(id, totals.size());
            totals.append(fresh);
        }
        add(totals[*it], row);
    }
    // QString's operator< compares UTF-16 code units: "Banana" before "apple".
    std::stable_sort(totals.begin(), totals.end(),
                     [](const ItemTotal& a, const ItemTotal& b) { return a.name < b.name; });
    return totals;
}

ItemTotal ItemTotals::monthRow(const QJsonObject& row)
{
    ItemTotal t;
    t.itemId = ValueText::of(row.value(QStringLiteral("item_id")));
    t.name = ValueText::of(row.value(QStringLiteral("sell_month")));
    add(t, row);
    return t;
}

QString ItemTotals::shownName(const QString& name)
{
    return name.isEmpty() ? QStringLiteral("Unnamed Item") : name;
}
