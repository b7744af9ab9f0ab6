#include "local_backend/dashboard_procedures.h"
#include "local_backend/procedure_args.h"

#include "local_backend/local_backend.h"
#include "local_backend/local_store.h"
#include "local_backend/sql_filter.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <optional>

namespace localbackend {

namespace {

const QString kItems = QStringLiteral("all_client_data");
const QString kTotals = QStringLiteral("total_other_record");

qint64 countRows(LocalStore& store, const QString& table, const QString& ownerColumn, const QString& owner)
{
    // Table and column names come from this file only; the account id is bound.
    return store.db()
        .scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?").arg(table, ownerColumn), { owner })
        .toLongLong();
}

/// The account's number of items and of suppliers, as JSON integers.
QJsonValue stockSalesOverview(CallContext& ctx, const QJsonObject&)
{
    if (ctx.uid.isEmpty())
        throw Fault(401, QStringLiteral("permission denied for function"), QStringLiteral("42501"));
    return QJsonArray { QJsonObject {
        { QStringLiteral("total_products"), countRows(*ctx.store, kItems, QStringLiteral("owner_uid"), ctx.uid) },
        { QStringLiteral("total_suppliers"),
          countRows(*ctx.store, QStringLiteral("cli_company"), QStringLiteral("won_uid"), ctx.uid) },
    } };
}

// A kept figure is a sum of whole thousandths. The figure's bound, the shop bound in thousandths, lies below where a
// double stops holding them exactly.
constexpr double kBoundThousandths = kLargestShopAmount * 1000.0;

/// A value in whole thousandths, held to the figure's bound: a value at or past it stands as the bound itself.
qint64 boundedThousandths(double thousandths)
{
    if (std::isnan(thousandths))
        return 0;
    return std::llround(std::clamp(thousandths, -kBoundThousandths, kBoundThousandths));
}

/// The stock of an item at a unit price of its `data`, in thousandths, each item rounded on its own so that a sum
/// of them can be kept by difference and still equal the sum over every item. A price that is not a number (or
/// `data` that is not an object) counts 0. An item worth the bound or more counts as the bound, never as 0: the
/// figure it joins reaches the bound, so the step that stocks or prices it is refused as any step is whose figure
/// would pass it.
qint64 itemValue(const QJsonObject& row, const QString& priceKey)
{
    const QJsonValue data = row.value(QStringLiteral("data"));
    if (!data.isObject())
        return 0;
    const QJsonValue price = data.toObject().value(priceKey);
    const double unit = storedNumber(price);
    return boundedThousandths(row.value(QStringLiteral("htl")).toDouble() * unit * 1000.0);
}

/// The current stock at buy price and at MRP, in thousandths.
struct StockValue
{
    qint64 byp = 0;
    qint64 mrp = 0;

    void add(const QJsonObject& row, int sign)
    {
        byp += sign * itemValue(row, QStringLiteral("sfx"));
        mrp += sign * itemValue(row, QStringLiteral("dpr"));
    }
    bool isZero() const { return byp == 0 && mrp == 0; }
};

QJsonObject memoCountKey(const QString& owner)
{
    return { { QStringLiteral("owner_uid"), owner },
             { QStringLiteral("chart"), QStringLiteral("memo_count") },
             { QStringLiteral("record_date"), QStringLiteral("total") } };
}

bool isMemoCountRow(const QJsonObject& row)
{
    return row.value(QStringLiteral("chart")).toString() == QLatin1String("memo_count")
        && row.value(QStringLiteral("record_date")).toString() == QLatin1String("total");
}

qint64 thousandths(const QJsonValue& figure)
{
    return boundedThousandths(figure.toDouble() * 1000.0);
}

/// Every item of every account valued in full, by account.
QHash<QString, StockValue> fullValuation(LocalStore& store, const QString& owner = {})
{
    const TableDecl& items = store.table(kItems);
    const ColumnDecl* htl = items.column(QStringLiteral("htl"));
    const ColumnDecl* data = items.column(QStringLiteral("data"));
    // Read as a request reads them, so that a row counts here what it counts when it changes.
    SqliteStatement st = store.db().prepare(
        owner.isEmpty() ? QStringLiteral("SELECT owner_uid, htl, data FROM all_client_data")
                        : QStringLiteral("SELECT owner_uid, htl, data FROM all_client_data WHERE owner_uid = ?"));
    if (!owner.isEmpty())
        st.bind(1, owner);
    QHash<QString, StockValue> out;
    while (st.step()) {
        const QJsonObject row { { QStringLiteral("htl"), SqlFilter::json(*htl, st.value(1)) },
                                { QStringLiteral("data"), SqlFilter::json(*data, st.value(2)) } };
        out[st.text(0)].add(row, 1);
    }
    return out;
}

/// Writes the account's stock figures into its "memo_count" row (`cntb` at buy price, `cntc` at MRP); the row's
/// `cnta` is the memo counter and stays as it is. No row is made for a stock worth nothing.
void writeStockFigures(LocalStore& store, const QString& owner, const StockValue& value,
                       const std::optional<QJsonObject>& current)
{
    const double byp = double(value.byp) / 1000.0;
    const double mrp = double(value.mrp) / 1000.0;
    if (!current) {
        if (value.isZero())
            return;
        QJsonObject row = memoCountKey(owner);
        row.insert(QStringLiteral("cntb"), byp);
        row.insert(QStringLiteral("cntc"), mrp);
        store.insertRow(kTotals, row);
        return;
    }
    if (current->value(QStringLiteral("cntb")).toDouble() == byp
        && current->value(QStringLiteral("cntc")).toDouble() == mrp)
        return;
    store.updateRows(kTotals, memoCountKey(owner),
                     { { QStringLiteral("cntb"), byp }, { QStringLiteral("cntc"), mrp } });
}

std::optional<QJsonObject> memoCountRow(LocalStore& store, const QString& owner)
{
    const QJsonArray found = store.select(kTotals, memoCountKey(owner));
    if (found.isEmpty())
        return std::nullopt;
    return found.first().toObject();
}

/// Keeps the stock figures by difference: each changed item's old value out, its new value in, so that a sale
/// costs the same in a shop of fifty items as in one of a hundred thousand. An account whose figure row is missing,
/// or whose figures were written by another step of the same transaction (the delete-all zeroes them), is valued
/// in full instead.
void keepStockFigures(LocalStore& store, const QList<LocalStore::RowChange>& changes)
{
    QHash<QString, StockValue> delta;
    QSet<QString> rewritten;
    for (const LocalStore::RowChange& ch : changes) {
        if (ch.table == kTotals) {
            const QJsonObject& row = ch.record.isEmpty() ? ch.oldRecord : ch.record;
            if (!isMemoCountRow(row))
                continue;
            const bool moved = ch.record.isEmpty() || ch.oldRecord.isEmpty()
                || thousandths(ch.record.value(QStringLiteral("cntb")))
                    != thousandths(ch.oldRecord.value(QStringLiteral("cntb")))
                || thousandths(ch.record.value(QStringLiteral("cntc")))
                    != thousandths(ch.oldRecord.value(QStringLiteral("cntc")));
            if (moved)
                rewritten.insert(row.value(QStringLiteral("owner_uid")).toString());
            continue;
        }
        // An item that moves to another account leaves the one and joins the other.
        if (!ch.oldRecord.isEmpty())
            delta[ch.oldRecord.value(QStringLiteral("owner_uid")).toString()].add(ch.oldRecord, -1);
        if (!ch.record.isEmpty())
            delta[ch.record.value(QStringLiteral("owner_uid")).toString()].add(ch.record, 1);
    }
    QSet<QString> owners = rewritten;
    for (auto it = delta.cbegin(); it != delta.cend(); ++it) {
        if (!it.value().isZero())
            owners.insert(it.key());
    }
    owners.remove(QString());
    for (const QString& owner : std::as_const(owners)) {
        const std::optional<QJsonObject> current = memoCountRow(store, owner);
        StockValue next;
        if (!current || rewritten.contains(owner)) {
            next = fullValuation(store, owner).value(owner);
        } else {
            const StockValue change = delta.value(owner);
            next.byp = thousandths(current->value(QStringLiteral("cntb"))) + change.byp;
            next.mrp = thousandths(current->value(QStringLiteral("cntc"))) + change.mrp;
        }
        writeStockFigures(store, owner, next, current);
    }
}

/// On every start the figures are valued in full once: a data folder written before they were kept by difference,
/// or changed while the server was down, starts right.
void valueAllStock(LocalStore& store)
{
    LocalStore::Transaction tx(store);
    const QHash<QString, StockValue> values = fullValuation(store);
    QSet<QString> owners(values.keyBegin(), values.keyEnd());
    SqliteStatement st
        = store.db().prepare(QStringLiteral("SELECT owner_uid FROM total_other_record WHERE chart = 'memo_count' AND "
                                            "record_date = 'total' AND (cntb <> 0 OR cntc <> 0)"));
    while (st.step())
        owners.insert(st.text(0));
    owners.remove(QString());
    for (const QString& owner : std::as_const(owners))
        writeStockFigures(store, owner, values.value(owner), memoCountRow(store, owner));
    tx.commit();
}

} // namespace

void registerDashboardProcedures(LocalBackend& backend)
{
    backend.registerRpc(QStringLiteral("get_stock_sales_overview"), &stockSalesOverview);
    LocalStore* store = &backend.store();
    store->addCommitTrigger({ kItems, kTotals }, [store](const QList<LocalStore::RowChange>& changes) {
        keepStockFigures(*store, changes);
    });
    store->addOpenStep([store] { valueAllStock(*store); });
}

} // namespace localbackend
