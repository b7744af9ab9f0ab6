/*
 * Sums per-item sales rows into one ItemTotal per item id, sorted by name. Sum keeps the totals in
 * first-seen order in m_totals, and m_index maps each id to its slot, so add() can take the rows
 * one part at a time. take() hands the list over, empties both members and sorts. sum() is one
 * add() followed by one take().
 */
#include "dashboard/item_totals.h"

#include "backend/value_text.h"
#include "shared/amounts.h"

#include <QJsonObject>

#include <algorithm>
#include <utility>

namespace {

// Adds one row's quantity and its three values to a running total; monthRow reads its row the same
// way.
void addToTotal(ItemTotal& total, const QJsonObject& row)
{
    total.qty += Amounts::toInt(row.value(QStringLiteral("qty")).toVariant());
    total.bby += Amounts::toDouble(row.value(QStringLiteral("bby")).toVariant());
    total.bmp += Amounts::toDouble(row.value(QStringLiteral("bmp")).toVariant());
    total.csp += Amounts::toDouble(row.value(QStringLiteral("csp")).toVariant());
}

} // namespace

QList<ItemTotal> ItemTotals::sum(const QJsonArray& rows)
{
    Sum s;
    s.add(rows);
    return s.take();
}

void ItemTotals::Sum::add(const QJsonArray& rows)
{
    for (const QJsonValue& v : rows) {
        const QJsonObject row = v.toObject();
        const QString id = ValueText::of(row.value(QLatin1String("item_id")));
        auto it = m_index.constFind(id);
        if (it == m_index.constEnd()) {
            ItemTotal fresh;
            fresh.itemId = id;
            fresh.name = ValueText::of(row.value(QLatin1String("ans")));
            // The index is stored before the append, so m_totals.size() is exactly the slot the
            // new total is about to take.
            it = m_index.insert(id, m_totals.size());
            m_totals.append(fresh);
        }
        addToTotal(m_totals[*it], row);
    }
}

QList<ItemTotal> ItemTotals::Sum::take()
{
    QList<ItemTotal> totals = std::exchange(m_totals, {});
    m_index.clear();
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
    addToTotal(t, row);
    return t;
}

QString ItemTotals::shownName(const QString& name)
{
    return name.isEmpty() ? QStringLiteral("Unnamed Item") : name;
}
