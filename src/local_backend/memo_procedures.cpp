/*
 * Serves the memo panel's procedures over the backend's row calls: the account's payment methods,
 * a per-account memo counter and the shop texts. The counter procedures go through ownerOf, which
 * admits only the caller's own account. Both find the single counter row by the same three-field
 * key from counterMatch. incrementCounter wraps its read-modify-write in AppliedKeys::runOnce and
 * stores the number it hands out in the effect, so a repeated key returns that number instead of
 * taking another.
 */
#include "local_backend/memo_procedures.h"
#include "local_backend/applied_keys.h"

#include "local_backend/local_backend.h"
#include "local_backend/staff_session.h"

#include <QDateTime>
#include <QJsonArray>

#include <cmath>

namespace localbackend {

namespace {

// Table holding the account's payment-method rows, matched on uid.
const QString kMemoMethods = QStringLiteral("client_payment_method");
// Table holding the memo counter row, with its count in column cnta.
const QString kMemoTotals = QStringLiteral("total_other_record");

void requireUser(const CallContext& ctx)
{
    if (ctx.uid.isEmpty())
        throw Fault(401, QStringLiteral("permission denied for function"), QStringLiteral("42501"));
}

/// The owner a counter procedure works on: only the caller's own account.
QString ownerOf(const CallContext& ctx, const QJsonObject& args)
{
    // A missing p_owner_uid reads as an empty string, which never equals a signed-in uid, so it is
    // refused with 403.
    requireUser(ctx);
    const QString owner = args.value(QStringLiteral("p_owner_uid")).toString();
    if (owner != ctx.uid)
        throw Fault(403, QStringLiteral("Not allowed for another account"), QStringLiteral("42501"));
    return owner;
}

// The one key that both reads and writes the counter row, so get, create and increment all touch
// the same row.
QJsonObject counterMatch(const QString& owner)
{
    return { { QStringLiteral("owner_uid"), owner },
             { QStringLiteral("chart"), QStringLiteral("memo_count") },
             { QStringLiteral("record_date"), QStringLiteral("total") } };
}

QJsonArray methodList(CallContext& ctx)
{
    QJsonArray out;
    QJsonArray rest;
    // Cash first, then the others in the order they were added.
    for (const QJsonValue& v : ctx.backend->rows(kMemoMethods, { { QStringLiteral("uid"), ctx.uid } })) {
        if (v.toObject().value(QStringLiteral("method_key")).toString() == QStringLiteral("cash"))
            out.append(v);
        else
            rest.append(v);
    }
    for (const QJsonValue& v : rest)
        out.append(v);
    return out;
}

// Without parameters: the list of the signed-in account's methods. With `p_uid` (the payment-method page):
// {status, message, methods} for that account, which must be the caller's.
QJsonValue paymentMethods(CallContext& ctx, const QJsonObject& args)
{
    requireUser(ctx);
    // The presence of p_uid, not its value, picks the answer's shape.
    if (args.contains(QStringLiteral("p_uid"))) {
        StaffSession::requireOwnAccount(ctx, args.value(QStringLiteral("p_uid")).toString());
        return QJsonObject { { QStringLiteral("status"), QStringLiteral("ok") },
                             { QStringLiteral("message"), QString() },
                             { QStringLiteral("methods"), methodList(ctx) } };
    }
    return methodList(ctx);
}

QJsonValue getOrCreateCounter(CallContext& ctx, const QJsonObject& args)
{
    // Unlike increment, this path has no applied key: a row that is missing is created with count
    // 0, and 0 is returned.
    const QString owner = ownerOf(ctx, args);
    const QJsonArray rows = ctx.backend->rows(kMemoTotals, counterMatch(owner));
    // When several rows match the key, only the first one's cnta is read.
    if (!rows.isEmpty())
        return rows.first().toObject().value(QStringLiteral("cnta")).toDouble();
    QJsonObject row = counterMatch(owner);
    row.insert(QStringLiteral("cnta"), 0);
    ctx.backend->insertRow(kMemoTotals, row);
    return 0;
}

QJsonValue incrementCounter(CallContext& ctx, const QJsonObject& args)
{
    const QString owner = ownerOf(ctx, args);
    const QString procedure = QStringLiteral("increment_memo_counter");
    // A caller that lost the answer asks again with the same key and is given the number it reserved then.
    if (const auto known = AppliedKeys::findRepeat(ctx, args, procedure))
        return known->value(QStringLiteral("effect")).toObject().value(QStringLiteral("number"));
    return AppliedKeys::runOnce(
        ctx, args, procedure, [&owner](CallContext& c, const QJsonObject&, QJsonObject& effect) {
            // Runs in one step on the event loop: two computers of the account never receive the same number.
            const QJsonArray rows = c.backend->rows(kMemoTotals, counterMatch(owner));
            double next = 1;
            if (rows.isEmpty()) {
                QJsonObject row = counterMatch(owner);
                row.insert(QStringLiteral("cnta"), next);
                c.backend->insertRow(kMemoTotals, row);
            } else {
                // The stored count is floored before adding 1: a stored 41.7 gives 42, and a
                // stored 41 also gives 42.
                next = std::floor(rows.first().toObject().value(QStringLiteral("cnta")).toDouble()) + 1;
                c.backend->updateRows(kMemoTotals, counterMatch(owner), { { QStringLiteral("cnta"), next } });
            }
            // Recorded so that findRepeat above can answer this number to a later call with the
            // same key.
            effect.insert(QStringLiteral("number"), next);
            return QJsonValue(next);
        });
}

QJsonValue updateShopCondition(CallContext& ctx, const QJsonObject& args)
{
    requireUser(ctx);
    // Absent parameters become empty strings, so both texts are always present in the stored
    // object and in the answer.
    const QJsonObject texts { { QStringLiteral("shopinfo"), args.value(QStringLiteral("p_shopinfo")).toString() },
                              { QStringLiteral("condition"), args.value(QStringLiteral("p_condition")).toString() } };
    const QJsonObject match { { QStringLiteral("uid"), ctx.uid } };
    // The account's control_client row must already exist; updateRows alone would have nothing to
    // change.
    if (ctx.backend->rows(QStringLiteral("control_client"), match).isEmpty())
        throw Fault(400, QStringLiteral("Account record not found"));
    // shop_condition is replaced as a whole object, so a text left out of the call is stored as
    // empty.
    ctx.backend->updateRows(QStringLiteral("control_client"), match, { { QStringLiteral("shop_condition"), texts } });
    return texts;
}

} // namespace

void registerMemoProcedures(LocalBackend& backend)
{
    backend.registerRpc(QStringLiteral("get_client_payment_methods"), &paymentMethods);
    backend.registerRpc(QStringLiteral("get_or_create_memo_counter"), &getOrCreateCounter);
    backend.registerRpc(QStringLiteral("increment_memo_counter"), &incrementCounter);
    backend.registerRpc(QStringLiteral("update_client_shop_condition"), &updateShopCondition);
}

} // namespace localbackend
