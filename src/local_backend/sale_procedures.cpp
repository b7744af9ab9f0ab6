#include "local_backend/sale_procedures.h"

#include "local_backend/applied_keys.h"
#include "local_backend/local_backend.h"
#include "local_backend/open_sales.h"
#include "local_backend/procedure_args.h"

#include <QDateTime>
#include <QJsonArray>

#include <cmath>

namespace localbackend {

namespace {

const QString kSaleItems = QStringLiteral("all_client_data");
constexpr double kLargestQuantity = 1e9;

/// Changes the caller's item stock by -qty in one step on the event loop, so two sales cannot both pass the
/// stock check on the same units. A sale (`onlyTake`) takes stock and never adds it: a quantity that is not above
/// 0 is refused; a change of a sold line may go either way, but gives back no more than the open memos took.
QJsonValue takeStock(CallContext& ctx, const QJsonObject& args, bool onlyTake)
{
    if (ctx.uid.isEmpty())
        throw Fault(401, QStringLiteral("permission denied for function"), QStringLiteral("42501"));
    const QString itemId = args.value(QStringLiteral("p_item_id")).toString();
    const QString name = args.value(QStringLiteral("p_name")).toString();
    const std::optional<double> sent = sentNumber(args.value(QStringLiteral("p_qty")));
    if (!sent)
        throw invalidNumeric(QStringLiteral("p_qty"));
    // No counter sells or gives back a billion units in one step; a change that large can only
    // come from a forged call, and would leave a stock no screen can show.
    if (!std::isfinite(*sent) || std::abs(*sent) > kLargestQuantity)
        throw Fault(400, QStringLiteral("Invalid quantity"));
    // Stock and what open memos took keep three decimals: the quantity is rounded once, here, so both move by the
    // same figure; one that rounds to 0 would record a sale of nothing (or, repeated, raise the stock by rounding).
    // A change of a line's price alone sends a quantity of exactly 0 and moves no stock.
    const double qty = round3(*sent);
    if ((onlyTake && qty <= 0) || (qty == 0 && *sent != 0))
        throw Fault(400, QStringLiteral("Invalid quantity"));
    const QJsonObject match { { QStringLiteral("owner_uid"), ctx.uid }, { QStringLiteral("item_id"), itemId } };
    const QJsonArray rows = ctx.backend->rows(kSaleItems, match);
    if (rows.isEmpty())
        throw Fault(400, QStringLiteral("Item not found: %1").arg(itemId));
    const QJsonObject item = rows.first().toObject();
    const double stock = item.value(QStringLiteral("htl")).toDouble();
    // A small tolerance: quantities arrive as binary fractions such as 0.1 + 0.2.
    if (qty > 0 && stock - qty < -1e-9)
        throw Fault(
            400,
            QStringLiteral("Not enough stock for %1. Available: %2").arg(name.isEmpty() ? itemId : name).arg(stock));
    // What a sale takes stays open until its memo is saved, with the prices the item had then; a change may give
    // back only what is open.
    if (qty > 0) {
        const QJsonObject data = item.value(QStringLiteral("data")).toObject();
        OpenSales::add(
            ctx, itemId, qty,
            { storedNumber(data.value(QStringLiteral("dpr"))), storedNumber(data.value(QStringLiteral("sfx"))) });
    } else if (qty < 0)
        OpenSales::giveBack(ctx, itemId, name, -qty);
    const double left = round3(stock - qty);
    ctx.backend->updateRows(
        kSaleItems, match,
        { { QStringLiteral("htl"), left },
          { QStringLiteral("updated_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) } });
    return QJsonObject { { QStringLiteral("item_id"), itemId }, { QStringLiteral("htl"), left } };
}

} // namespace

void registerSaleProcedures(LocalBackend& backend)
{
    OpenSales::registerLedgerSeed(backend.store());
    // A sale's stock step and each change of its line apply once per idempotency key: a repeated call (an answer
    // lost on the way back) leaves the stock as the first call left it.
    for (const QString name :
         { QStringLiteral("process_sell_transaction"), QStringLiteral("process_sell_transaction_update") }) {
        const bool onlyTake = name == QLatin1String("process_sell_transaction");
        backend.registerRpc(name, [name, onlyTake](CallContext& ctx, const QJsonObject& args) {
            return AppliedKeys::runOnce(
                ctx, args, name,
                [onlyTake](CallContext& c, const QJsonObject& a, QJsonObject&) { return takeStock(c, a, onlyTake); });
        });
    }
}

} // namespace localbackend
