/*
 * Builds the item picked for a purchase line, either from a search result or from a backend row.
 * It keeps the full record map alongside the htl, dpr and sfx texts. readPickedPrices derives mrp
 * and unitBuy from dpr and sfx, so it runs after each change to them.
 */
#include "purchases/picked_item.h"

#include "counter/counter_search.h"
#include "purchases/purchase_lines.h"
#include "shared/amounts.h"
#include "shared/item_record.h"

namespace {

void readPickedPrices(PickedItem& p)
{
    // A price text that can't be parsed gives 0.
    p.mrp = Amounts::parseOr(p.dpr, 0.0);
    p.unitBuy = Amounts::parseOr(p.sfx, 0.0);
}

} // namespace

PickedItem PickedItem::fromSearch(const StockItem& item)
{
    PickedItem p;
    // The line is written from the record's keys.
    p.record = item.toRecord();
    p.itemId = item.id;
    p.htl = item.stockText;
    p.dpr = item.salePriceText;
    p.sfx = item.buyPriceText;
    readPickedPrices(p);
    return p;
}

// Returns nothing when CounterSearch rejects the row's prices, so an item with bad prices is never
// picked.
std::optional<PickedItem> PickedItem::checkedFromBackend(const StockItem& item, const QString& itemId,
                                                         const QJsonObject& row)
{
    const QVariantMap data = ItemRecord::decodeData(row.value(QStringLiteral("data")));
    // Both prices are trimmed before the check and are stored trimmed.
    const QString dpr = ItemRecord::text(data, QStringLiteral("dpr")).trimmed();
    const QString sfx = ItemRecord::text(data, QStringLiteral("sfx")).trimmed();
    if (!CounterSearch::pricesValid(dpr, sfx))
        return std::nullopt;
    // The backend data overrides the search record key by key, and iid, htl, dpr and sfx below
    // override both.
    QVariantMap merged = item.toRecord();
    for (auto it = data.constBegin(); it != data.constEnd(); ++it)
        merged.insert(it.key(), it.value());
    // htl is read from the row's top level, with "0" as the fallback.
    const QString htl = ItemRecord::textOr(row.toVariantMap(), QStringLiteral("htl"), QStringLiteral("0"));
    merged.insert(QStringLiteral("iid"), itemId);
    merged.insert(QStringLiteral("htl"), htl);
    merged.insert(QStringLiteral("dpr"), dpr);
    merged.insert(QStringLiteral("sfx"), sfx);
    PickedItem p;
    p.record = merged;
    p.itemId = itemId;
    p.htl = htl;
    p.dpr = dpr;
    p.sfx = sfx;
    readPickedPrices(p);
    return p;
}

// Unlike checkedFromBackend, this neither trims nor checks the prices, has no "0" fallback for
// htl, and leaves record unchanged.
void PickedItem::refreshFrom(const QJsonObject& row)
{
    const QVariantMap data = ItemRecord::decodeData(row.value(QStringLiteral("data")));
    htl = ItemRecord::text(row.toVariantMap(), QStringLiteral("htl"));
    dpr = ItemRecord::text(data, QStringLiteral("dpr"));
    sfx = ItemRecord::text(data, QStringLiteral("sfx"));
    readPickedPrices(*this);
}

QString PickedItem::company() const
{
    // The supplier name is the record's bbg value, trimmed.
    return ItemRecord::text(record, QStringLiteral("bbg")).trimmed();
}

QString PickedItem::displayName() const
{
    return PurchaseLines::displayName(record);
}
