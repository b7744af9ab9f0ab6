#include "local_backend/open_sales.h"

#include "local_backend/local_store.h"
#include "local_backend/procedure_args.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <functional>

namespace localbackend {

namespace {

/// Writes `values` over the row of `key`, inserting the row when there is none.
void putRow(LocalStore& store, const QString& table, const QJsonObject& key, const QJsonObject& values)
{
    if (!store.updateRows(table, key, values).isEmpty())
        return;
    QJsonObject row = key;
    for (auto it = values.begin(); it != values.end(); ++it)
        row.insert(it.key(), it.value());
    store.insertRow(table, row);
}

/// One item's lines of a memo added up.
struct ItemTotals
{
    QString itemId;
    QString name; // its first line's
    double qty = 0;
    double csp = 0;
};

/// The lines added up per item, in the order the items first appear; a line of no quantity counts for nothing.
QList<ItemTotals> totalsPerItem(const QJsonArray& lines)
{
    QList<ItemTotals> out;
    for (const QJsonValue& v : lines) {
        const QJsonObject line = v.toObject();
        const QString itemId = argTextTrimmed(line, "item_id");
        const double qty = round3(storedNumber(line.value(QStringLiteral("qty"))));
        if (!(qty > 0))
            continue;
        auto it = std::find_if(out.begin(), out.end(), [&](const ItemTotals& e) { return e.itemId == itemId; });
        if (it == out.end()) {
            out.append({ itemId, argTextTrimmed(line, "name") });
            it = out.end() - 1;
        }
        it->qty = round3(it->qty + qty);
        it->csp = round3(it->csp + storedNumber(line.value(QStringLiteral("csp"))));
    }
    return out;
}

} // namespace

} // namespace localbackend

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
    putRow(*ctx.store, kTable, key, { { kQty, qty } });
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
    const QList<ItemTotals> items = totalsPerItem(lines);
    // Every unit a saved memo lists was taken off the stock by a sale no other saved memo settled: a memo with a
    // line no sale took would let a return of it raise the stock.
    for (const ItemTotals& item : items) {
        const double open = openQty(ctx, item.itemId);
        if (item.qty - open > kTolerance) {
            throw Fault(400,
                        QStringLiteral("Cannot save %1 of %2: the open sales of it took %3.")
                            .arg(item.qty)
                            .arg(item.name.isEmpty() ? item.itemId : item.name)
                            .arg(open));
        }
    }
    QJsonArray settled;
    for (const ItemTotals& item : items) {
        store(ctx, item.itemId, round3(openQty(ctx, item.itemId) - item.qty));
        settled.append(QJsonObject { { kItemId, item.itemId }, { kQty, item.qty } });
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

namespace localbackend::UncountedSales {

namespace {

const QString kTable = QStringLiteral("uncounted_sale");
const QString kQty = QStringLiteral("qty");
const QString kCsp = QStringLiteral("csp");
const QString kItemId = QStringLiteral("item_id");
constexpr double kTolerance = 1e-9;

// The counter cleans each line's figures to three decimals in both steps; what the two steps send may still
// differ by that rounding.
constexpr double kSlack = 0.0015;

struct Figures
{
    double qty = 0;
    double csp = 0;
};

QJsonObject match(const CallContext& ctx, const QString& itemId)
{
    return { { QStringLiteral("owner_uid"), ctx.uid }, { kItemId, itemId } };
}

Figures held(CallContext& ctx, const QString& itemId)
{
    const QJsonArray rows = ctx.store->select(kTable, match(ctx, itemId));
    if (rows.isEmpty())
        return {};
    const QJsonObject row = rows.first().toObject();
    return { row.value(kQty).toDouble(), row.value(kCsp).toDouble() };
}

void keep(CallContext& ctx, const QString& itemId, const Figures& f)
{
    const QJsonObject key = match(ctx, itemId);
    if (f.qty <= kTolerance) {
        ctx.store->deleteRows(kTable, key);
        return;
    }
    putRow(*ctx.store, kTable, key, { { kQty, f.qty }, { kCsp, std::max(0.0, f.csp) } });
}

/// Moves the lines' figures into (sign 1) or out of (sign -1) the uncounted ones; out of them, each item must hold
/// at least the lines' quantity and charged amount, or `refusal` is thrown with nothing changed.
void move(CallContext& ctx, const QJsonArray& lines, int sign, const std::function<Fault(const QString&)>& refusal)
{
    const QList<ItemTotals> items = totalsPerItem(lines);
    if (sign < 0) {
        for (const ItemTotals& f : items) {
            const Figures h = held(ctx, f.itemId);
            if (f.qty - h.qty > kTolerance || f.csp - h.csp > kSlack)
                throw refusal(f.itemId);
        }
    }
    for (const ItemTotals& f : items) {
        const Figures h = held(ctx, f.itemId);
        keep(ctx, f.itemId, { round3(h.qty + sign * f.qty), round3(h.csp + sign * f.csp) });
    }
}

} // namespace

void addSaved(CallContext& ctx, const QJsonArray& lines, int sign)
{
    move(ctx, lines, sign, [](const QString& itemId) {
        return Fault(409, QStringLiteral("The totals have counted this memo's %1: take them back first.").arg(itemId),
                     QStringLiteral("23503"));
    });
}

void count(CallContext& ctx, const QJsonArray& lines, int sign)
{
    move(ctx, lines, -sign, [](const QString& itemId) {
        return Fault(400,
                     QStringLiteral("Totals of %1 exceed what saved memos sold and no totals counted yet.").arg(itemId),
                     QStringLiteral("22023"));
    });
}

} // namespace localbackend::UncountedSales

namespace localbackend::OpenSales {

namespace {

// The data folder's PRAGMA user_version once the ledger has been read into the open and uncounted figures.
constexpr int kLedgerRead = 1;

using OwnerItem = std::pair<QString, QString>;

struct Balances
{
    QHash<OwnerItem, double> open;
    QHash<OwnerItem, double> uncountedQty;
    QHash<OwnerItem, double> uncountedCsp;
};

QJsonArray linesOf(const QJsonObject& args)
{
    const QJsonValue v = args.value(QStringLiteral("p_items"));
    if (v.isArray())
        return v.toArray();
    return QJsonDocument::fromJson(v.toString().toUtf8()).array();
}

void readStep(const QJsonObject& row, Balances& b)
{
    const QString owner = row.value(QStringLiteral("owner_uid")).toString();
    const QString procedure = row.value(QStringLiteral("procedure")).toString();
    const QJsonObject args = row.value(QStringLiteral("args")).toObject();
    if (procedure == QLatin1String("process_sell_transaction")
        || procedure == QLatin1String("process_sell_transaction_update")) {
        b.open[{ owner, argTextTrimmed(args, "p_item_id") }]
            += round3(storedNumber(args.value(QStringLiteral("p_qty"))));
        return;
    }
    const bool saved = procedure == QLatin1String("save_sell_history_and_memo");
    if (!saved && procedure != QLatin1String("apply_company_itemdaymonthlfst_amount_updates"))
        return;
    for (const QJsonValue& v : linesOf(args)) {
        const QJsonObject line = v.toObject();
        const double qty = round3(storedNumber(line.value(QStringLiteral("qty"))));
        if (!(qty > 0))
            continue;
        const OwnerItem key { owner, argTextTrimmed(line, "item_id") };
        const double csp = storedNumber(line.value(QStringLiteral("csp")));
        if (saved)
            b.open[key] -= qty;
        b.uncountedQty[key] += saved ? qty : -qty;
        b.uncountedCsp[key] += saved ? csp : -csp;
    }
}

/// Raises the table's figure of each owner and item to the ledger's, where that is more.
void raise(LocalStore& store, const QString& table, const QHash<OwnerItem, double>& qty,
           const QHash<OwnerItem, double>& csp)
{
    for (auto it = qty.constBegin(); it != qty.constEnd(); ++it) {
        const double ledger = round3(it.value());
        if (ledger <= 0 || it.key().first.isEmpty())
            continue;
        const QJsonObject key { { QStringLiteral("owner_uid"), it.key().first },
                                { QStringLiteral("item_id"), it.key().second } };
        const QJsonArray rows = store.select(table, key);
        const double held = rows.isEmpty() ? 0.0 : rows.first().toObject().value(QStringLiteral("qty")).toDouble();
        if (ledger <= held)
            continue;
        QJsonObject values { { QStringLiteral("qty"), ledger } };
        if (table == QLatin1String("uncounted_sale"))
            values.insert(QStringLiteral("csp"), std::max(0.0, round3(csp.value(it.key()))));
        putRow(store, table, key, values);
    }
}

void readLedger(LocalStore& store)
{
    if (store.db().userVersion() >= kLedgerRead)
        return;
    LocalStore::Transaction tx(store);
    Balances b;
    for (const QJsonValue& v :
         store.select(QStringLiteral("applied_step_key"), { { QStringLiteral("state"), QStringLiteral("applied") } }))
        readStep(v.toObject(), b);
    raise(store, QStringLiteral("open_sale_qty"), b.open, {});
    raise(store, QStringLiteral("uncounted_sale"), b.uncountedQty, b.uncountedCsp);
    store.db().setUserVersion(kLedgerRead);
    tx.commit();
}

} // namespace

void registerLedgerSeed(LocalStore& store)
{
    store.addOpenStep([&store] { readLedger(store); });
}

} // namespace localbackend::OpenSales
