#include "local_backend/open_sales.h"

#include "local_backend/local_store.h"
#include "local_backend/procedure_args.h"

#include <QHash>
#include <QJsonObject>

#include <algorithm>

namespace localbackend::OpenSales {

namespace {

const QString kTable = QStringLiteral("open_sale_qty");
const QString kQty = QStringLiteral("qty");
const QString kItemId = QStringLiteral("item_id");

// Quantities arrive as binary fractions such as 0.1 + 0.2.
constexpr double kTolerance = 1e-9;

QJsonObject match(const CallContext& ctx, const QString& itemId)
{
    return { { QStringLiteral("owner_uid"), ctx.uid }, { kItemId, itemId } };
}

double openQty(CallContext& ctx, const QString& itemId)
{
    const QJsonArray rows = ctx.store->select(kTable, match(ctx, itemId));
    return rows.isEmpty() ? 0.0 : rows.first().toObject().value(kQty).toDouble();
}

void store(CallContext& ctx, const QString& itemId, double qty)
{
    const QJsonObject key = match(ctx, itemId);
    if (qty <= kTolerance) {
        ctx.store->deleteRows(kTable, key);
        return;
    }
    if (ctx.store->updateRows(kTable, key, { { kQty, qty } }).isEmpty()) {
        QJsonObject row = key;
        row.insert(kQty, qty);
        ctx.store->insertRow(kTable, row);
    }
}

} // namespace

void add(CallContext& ctx, const QString& itemId, double qty)
{
    store(ctx, itemId, round3(openQty(ctx, itemId) + qty));
}

void giveBack(CallContext& ctx, const QString& itemId, const QString& name, double qty)
{
    const double open = openQty(ctx, itemId);
    if (qty - open > kTolerance)
        throw Fault(400,
                    QStringLiteral("Cannot give back %1 of %2: open memos sold %3.")
                        .arg(qty)
                        .arg(name.isEmpty() ? itemId : name)
                        .arg(open));
    store(ctx, itemId, round3(open - qty));
}

QJsonArray settle(CallContext& ctx, const QJsonArray& lines)
{
    QHash<QString, double> sold;
    QStringList order;
    for (const QJsonValue& v : lines) {
        const QJsonObject line = v.toObject();
        const QString itemId = argTextTrimmed(line, "item_id");
        const double qty = storedNumber(line.value(kQty));
        if (itemId.isEmpty() || !(qty > 0))
            continue;
        if (!sold.contains(itemId))
            order.append(itemId);
        sold[itemId] += qty;
    }
    QJsonArray settled;
    for (const QString& itemId : order) {
        const double open = openQty(ctx, itemId);
        const double taken = round3(std::min(open, sold.value(itemId)));
        if (taken <= 0)
            continue;
        store(ctx, itemId, round3(open - taken));
        settled.append(QJsonObject { { kItemId, itemId }, { kQty, taken } });
    }
    return settled;
}

void reopen(CallContext& ctx, const QJsonArray& settled)
{
    for (const QJsonValue& v : settled) {
        const QJsonObject line = v.toObject();
        const double qty = storedNumber(line.value(kQty));
        if (qty > 0)
            add(ctx, argTextTrimmed(line, "item_id"), qty);
    }
}

} // namespace localbackend::OpenSales
