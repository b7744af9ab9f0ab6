#include "local_backend/item_procedures.h"
#include "local_backend/procedure_args.h"

#include "local_backend/local_backend.h"
#include "local_backend/local_store.h"

#include <QHash>

#include <cmath>
#include <string>

namespace localbackend {

namespace {

const QString itemTable = QStringLiteral("all_client_data");

// A text parameter an edit overwrites: it must be sent, as text or a number (null reads as empty); an absent or
// structured value is refused, so a short call never blanks the item's other details.
QString requiredTextArg(const QJsonObject& args, const char* name)
{
    const QJsonValue v = args.value(QLatin1String(name));
    if (v.isUndefined() || v.isArray() || v.isObject())
        throw Fault(400, QStringLiteral("%1 is required as text").arg(QLatin1String(name)), QStringLiteral("22023"));
    return argTextTrimmed(args, name);
}

// A stored number: a JSON number or its text, 0 for anything else.
double numberValue(const QJsonValue& v)
{
    if (v.isDouble())
        return v.toDouble();
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0;
}

} // namespace

void registerItemProcedures(LocalBackend& backend)
{
    // Creates the caller's item with its stock; answers the stock's value at MRP and at buy price. An id the
    // account already has fails as a unique-key violation, so a repeated add is never a second item.
    backend.registerRpc(QStringLiteral("add_item_with_totals"), [](CallContext& ctx, const QJsonObject& args) {
        if (ctx.uid.isEmpty())
            throw Fault(401, QStringLiteral("Not signed in"), QStringLiteral("42501"));
        const QString itemId = argTextTrimmed(args, "p_item_id");
        if (itemId.isEmpty())
            throw Fault(400, QStringLiteral("p_item_id is required"), QStringLiteral("22023"));
        const double mrp = itemAmountArg(args, "p_dpr", true);
        const double buy = itemAmountArg(args, "p_sfx", true);
        const double stock = itemAmountArg(args, "p_htl", true);
        const double minSell = itemAmountArg(args, "p_min_sell", false);

        const QJsonObject key { { QStringLiteral("owner_uid"), ctx.uid }, { QStringLiteral("item_id"), itemId } };
        if (!ctx.store->select(itemTable, key).isEmpty())
            throw Fault(409, QStringLiteral("duplicate key value violates unique constraint \"all_client_data_pkey\""),
                        QStringLiteral("23505"),
                        QStringLiteral("Key (owner_uid, item_id)=(%1, %2) already exists.").arg(ctx.uid, itemId));

        QJsonObject details = args.value(QStringLiteral("p_details")).toObject();
        if (details.isEmpty())
            details = { { QStringLiteral("mode"), QStringLiteral("plain") }, { QStringLiteral("text"), QString() } };
        const QJsonObject data {
            { QStringLiteral("isr"), itemId },
            { QStringLiteral("ans"), argTextTrimmed(args, "p_ans") },
            { QStringLiteral("str"), argTextTrimmed(args, "p_str") },
            { QStringLiteral("bfs"), argTextTrimmed(args, "p_bfs") },
            { QStringLiteral("siz"), argTextTrimmed(args, "p_siz") },
            { QStringLiteral("unt"), argTextTrimmed(args, "p_unt") },
            { QStringLiteral("bbg"), argTextTrimmed(args, "p_bbg") },
            { QStringLiteral("bgn"), argTextTrimmed(args, "p_bgn") },
            { QStringLiteral("dpr"), mrp },
            { QStringLiteral("sfx"), buy },
            { QStringLiteral("cdt"), argTextTrimmed(args, "p_cdt") },
            { QStringLiteral("hal"), argTextTrimmed(args, "p_hal") },
            { QStringLiteral("min_sell"), minSell },
            { QStringLiteral("locat"), argTextTrimmed(args, "p_locat") },
            { QStringLiteral("cat"), argTextTrimmed(args, "p_cat") },
            { QStringLiteral("bis_cat"), argTextTrimmed(args, "p_bis_cat") },
            { QStringLiteral("details"), details },
        };
        ctx.store->insertRow(itemTable,
                             { { QStringLiteral("owner_uid"), ctx.uid },
                               { QStringLiteral("item_id"), itemId },
                               { QStringLiteral("htl"), stock },
                               { QStringLiteral("jfx"), QString() },
                               { QStringLiteral("data"), data } });
        return QJsonValue(QJsonObject { { QStringLiteral("item_id"), itemId },
                                        { QStringLiteral("tmrp"), round3(mrp * stock) },
                                        { QStringLiteral("tbyp"), round3(buy * stock) },
                                        { QStringLiteral("is_new_global"), false } });
    });

    // Edits the caller's item named by its old id: its details and prices change, its id and stock stay. Answers
    // what the MRP change does to the stock's value, (new MRP - old MRP) x stock, or null when the MRP is the
    // same. Repeating an edit changes nothing further and answers null.
    backend.registerRpc(QStringLiteral("update_item_and_apply_pmrp"), [](CallContext& ctx, const QJsonObject& args) {
        if (ctx.uid.isEmpty())
            throw Fault(401, QStringLiteral("Not signed in"), QStringLiteral("42501"));
        const QString itemId = argTextTrimmed(args, "p_old_item_id");
        if (itemId.isEmpty())
            throw Fault(400, QStringLiteral("p_old_item_id is required"), QStringLiteral("22023"));
        const double mrp = itemAmountArg(args, "p_dpr", true);
        const double buy = itemAmountArg(args, "p_sfx", true);
        const double minSell = itemAmountArg(args, "p_min_sell", false);
        QHash<QString, QString> texts;
        for (const char* name : { "ans", "bbg", "bfs", "bgn", "cdt", "hal", "unt", "siz", "str", "locat" })
            texts.insert(QLatin1String(name), requiredTextArg(args, (std::string("p_") + name).c_str()));

        const QJsonObject key { { QStringLiteral("owner_uid"), ctx.uid }, { QStringLiteral("item_id"), itemId } };
        const QJsonArray found = ctx.store->select(itemTable, key);
        if (found.isEmpty())
            throw Fault(404, QStringLiteral("Item not found: %1").arg(itemId), QStringLiteral("P0002"));
        const QJsonObject row = found.first().toObject();
        QJsonObject data = row.value(QStringLiteral("data")).toObject();
        const double oldMrp = numberValue(data.value(QStringLiteral("dpr")));
        const double stock = numberValue(row.value(QStringLiteral("htl")));

        for (auto it = texts.cbegin(); it != texts.cend(); ++it)
            data.insert(it.key(), it.value());
        data.insert(QStringLiteral("dpr"), mrp);
        data.insert(QStringLiteral("sfx"), buy);
        data.insert(QStringLiteral("min_sell"), minSell);
        ctx.store->updateRows(itemTable, key, { { QStringLiteral("data"), data } });
        if (round3(mrp) == round3(oldMrp))
            return QJsonValue(QJsonValue::Null);
        return QJsonValue(round3((mrp - oldMrp) * stock));
    });
}

} // namespace localbackend
