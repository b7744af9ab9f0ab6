#include "local_backend/item_procedures.h"
#include "local_backend/procedure_args.h"

#include "local_backend/local_backend.h"
#include "local_backend/local_store.h"

#include <QDate>
#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>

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

/// The item id rule: only Bengali letters and signs (U+0980 to U+09FF), a to z, 0 to 9 and "."; the page drops
/// every other character and lower-cases the rest, so two spellings of one item name one row.
bool isItemId(const QString& id)
{
    if (id.isEmpty())
        return false;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool kept
            = (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'.' || (u >= 0x0980 && u <= 0x09FF);
        if (!kept)
            return false;
    }
    return true;
}

/// The expiry date: empty for an item without expiry, else a real calendar day as "yyyy-MM-dd".
QString expiryArg(const QJsonObject& args)
{
    const QString text = argTextTrimmed(args, "p_cdt");
    if (text.isEmpty())
        return text;
    static const QRegularExpression shape(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    if (!shape.match(text).hasMatch() || !QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).isValid())
        throw Fault(400, QStringLiteral("p_cdt must be a date as yyyy-MM-dd or empty"), QStringLiteral("22007"));
    return text;
}

/// The low-stock alert level: kept as the text typed (digits and one "."), empty when none; a text that is no
/// number, or one past what a stock may be, is refused.
QString alertLevelArg(const QJsonObject& args)
{
    const QString text = argTextTrimmed(args, "p_hal");
    if (text.isEmpty())
        return text;
    static const QRegularExpression shape(QStringLiteral("^([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    if (!shape.match(text).hasMatch())
        throw Fault(400, QStringLiteral("p_hal must be a number not below 0"), QStringLiteral("22023"));
    if (text.toDouble() >= kLargestItemAmount)
        throw numericOverflow(QStringLiteral("p_hal"));
    return text;
}

/// The item's details in one of the two forms an item record allows: {mode "plain", text} or {mode "table", rows
/// of {property, value}}, every part a text. Missing or null is the empty plain text. Keys beyond these are not
/// stored.
QJsonObject detailsArg(const QJsonObject& args)
{
    const QJsonValue given = args.value(QStringLiteral("p_details"));
    if (given.isUndefined() || given.isNull())
        return { { QStringLiteral("mode"), QStringLiteral("plain") }, { QStringLiteral("text"), QString() } };
    const Fault refused(400,
                        QStringLiteral("p_details must be {\"mode\":\"plain\",\"text\"} or "
                                       "{\"mode\":\"table\",\"rows\":[{\"property\",\"value\"}]}"),
                        QStringLiteral("22023"));
    const QJsonObject details = given.toObject();
    const QString mode = details.value(QStringLiteral("mode")).toString();
    if (mode == QLatin1String("plain")) {
        const QJsonValue text = details.value(QStringLiteral("text"));
        if (!text.isString())
            throw refused;
        return { { QStringLiteral("mode"), mode }, { QStringLiteral("text"), text } };
    }
    const QJsonValue rows = details.value(QStringLiteral("rows"));
    if (mode != QLatin1String("table") || !rows.isArray())
        throw refused;
    QJsonArray kept;
    for (const QJsonValue& r : rows.toArray()) {
        const QJsonValue property = r.toObject().value(QStringLiteral("property"));
        const QJsonValue value = r.toObject().value(QStringLiteral("value"));
        if (!property.isString() || !value.isString())
            throw refused;
        kept.append(QJsonObject { { QStringLiteral("property"), property }, { QStringLiteral("value"), value } });
    }
    return { { QStringLiteral("mode"), mode }, { QStringLiteral("rows"), kept } };
}

/// A price or the stock of a new item: above 0, as the add-item page requires of each.
double aboveZeroItemAmount(const QJsonObject& args, const char* name)
{
    const double d = itemAmountArg(args, name, true);
    if (d <= 0)
        throw Fault(400, QStringLiteral("%1 must be above 0").arg(QLatin1String(name)), QStringLiteral("22023"));
    return d;
}

} // namespace

void registerItemProcedures(LocalBackend& backend)
{
    // Creates the caller's item with its stock; answers the stock's value at MRP and at buy price. An id the
    // account already has fails as a unique-key violation, so a repeated add is never a second item. Refused
    // before anything is stored: an id outside the item id rule, an MRP, buy price or stock not above 0 (or past
    // what an item may hold), an expiry that is no real day, an alert level that is no number, and details in
    // neither of the item record's two forms.
    backend.registerRpc(QStringLiteral("add_item_with_totals"), [](CallContext& ctx, const QJsonObject& args) {
        if (ctx.uid.isEmpty())
            throw Fault(401, QStringLiteral("Not signed in"), QStringLiteral("42501"));
        const QString itemId = argTextTrimmed(args, "p_item_id");
        if (itemId.isEmpty())
            throw Fault(400, QStringLiteral("p_item_id is required"), QStringLiteral("22023"));
        if (!isItemId(itemId))
            throw Fault(400, QStringLiteral("p_item_id may hold only a to z, 0 to 9, \".\" and Bengali letters"),
                        QStringLiteral("22023"));
        const double mrp = aboveZeroItemAmount(args, "p_dpr");
        const double buy = aboveZeroItemAmount(args, "p_sfx");
        const double stock = aboveZeroItemAmount(args, "p_htl");
        const double minSell = itemAmountArg(args, "p_min_sell", false);
        const QString expiry = expiryArg(args);
        const QString alertLevel = alertLevelArg(args);
        const QJsonObject details = detailsArg(args);

        const QJsonObject key { { QStringLiteral("owner_uid"), ctx.uid }, { QStringLiteral("item_id"), itemId } };
        if (!ctx.store->select(itemTable, key).isEmpty())
            throw Fault(409, QStringLiteral("duplicate key value violates unique constraint \"all_client_data_pkey\""),
                        QStringLiteral("23505"),
                        QStringLiteral("Key (owner_uid, item_id)=(%1, %2) already exists.").arg(ctx.uid, itemId));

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
            { QStringLiteral("cdt"), expiry },
            { QStringLiteral("hal"), alertLevel },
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
    // same. Repeating an edit changes nothing further and answers null. An edit keeps what adding the item
    // required: an MRP above 0, an expiry that is a real day or empty and an alert level that is a number or
    // empty. The buy price may be 0, as a purchase of free goods can leave it.
    backend.registerRpc(QStringLiteral("update_item_and_apply_pmrp"), [](CallContext& ctx, const QJsonObject& args) {
        if (ctx.uid.isEmpty())
            throw Fault(401, QStringLiteral("Not signed in"), QStringLiteral("42501"));
        const QString itemId = argTextTrimmed(args, "p_old_item_id");
        if (itemId.isEmpty())
            throw Fault(400, QStringLiteral("p_old_item_id is required"), QStringLiteral("22023"));
        const double mrp = aboveZeroItemAmount(args, "p_dpr");
        const double buy = itemAmountArg(args, "p_sfx", true);
        const double minSell = itemAmountArg(args, "p_min_sell", false);
        QHash<QString, QString> texts;
        for (const char* name : { "ans", "bbg", "bfs", "bgn", "cdt", "hal", "unt", "siz", "str", "locat" })
            texts.insert(QLatin1String(name), requiredTextArg(args, (std::string("p_") + name).c_str()));
        texts.insert(QStringLiteral("cdt"), expiryArg(args));
        texts.insert(QStringLiteral("hal"), alertLevelArg(args));

        const QJsonObject key { { QStringLiteral("owner_uid"), ctx.uid }, { QStringLiteral("item_id"), itemId } };
        const QJsonArray found = ctx.store->select(itemTable, key);
        if (found.isEmpty())
            throw Fault(404, QStringLiteral("Item not found: %1").arg(itemId), QStringLiteral("P0002"));
        const QJsonObject row = found.first().toObject();
        QJsonObject data = row.value(QStringLiteral("data")).toObject();
        const double oldMrp = storedNumber(data.value(QStringLiteral("dpr")));
        const double stock = storedNumber(row.value(QStringLiteral("htl")));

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
