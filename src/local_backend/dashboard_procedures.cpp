#include "local_backend/dashboard_procedures.h"
#include "local_backend/procedure_args.h"

#include "local_backend/local_backend.h"
#include "local_backend/local_store.h"

#include <QJsonArray>
#include <QSet>

#include <cmath>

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

/// Σ stock × a unit price of `data` over the account's items; a price that is not a number counts 0.
double stockValue(LocalStore& store, const QString& owner, const QString& priceKey)
{
    const QString sql = QStringLiteral("SELECT total(htl * CAST(json_extract(data, '$.%1') AS REAL)) FROM "
                                       "all_client_data WHERE owner_uid = ? AND json_valid(data)")
                            .arg(priceKey);
    const double v = store.db().scalar(sql, { owner }).toDouble();
    return std::isfinite(v) ? round3(v) : 0;
}

/// The current stock at buy price (`cntb`) and at MRP (`cntc`) in the account's "memo_count" row; its `cnta` is the
/// memo counter and stays as it is.
void refreshStockFigures(LocalStore& store, const QString& owner)
{
    const QJsonObject match { { QStringLiteral("owner_uid"), owner },
                              { QStringLiteral("chart"), QStringLiteral("memo_count") },
                              { QStringLiteral("record_date"), QStringLiteral("total") } };
    const double byp = stockValue(store, owner, QStringLiteral("sfx"));
    const double mrp = stockValue(store, owner, QStringLiteral("dpr"));
    const QJsonArray found = store.select(kTotals, match);
    if (found.isEmpty()) {
        if (byp == 0 && mrp == 0)
            return;
        QJsonObject row = match;
        row.insert(QStringLiteral("cntb"), byp);
        row.insert(QStringLiteral("cntc"), mrp);
        store.insertRow(kTotals, row);
        return;
    }
    const QJsonObject current = found.first().toObject();
    if (current.value(QStringLiteral("cntb")).toDouble() == byp
        && current.value(QStringLiteral("cntc")).toDouble() == mrp)
        return;
    store.updateRows(kTotals, match, { { QStringLiteral("cntb"), byp }, { QStringLiteral("cntc"), mrp } });
}

} // namespace

void registerDashboardProcedures(LocalBackend& backend)
{
    backend.registerRpc(QStringLiteral("get_stock_sales_overview"), &stockSalesOverview);
    LocalStore* store = &backend.store();
    store->addCommitTrigger(kItems, [store](const QList<QJsonObject>& rows) {
        QSet<QString> owners;
        for (const QJsonObject& row : rows)
            owners.insert(row.value(QStringLiteral("owner_uid")).toString());
        owners.remove(QString());
        for (const QString& owner : std::as_const(owners))
            refreshStockFigures(*store, owner);
    });
}

} // namespace localbackend
