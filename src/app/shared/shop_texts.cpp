/*
 * Loads and saves the receipt's shop information and condition texts for one account. load reads
 * the shop_condition column of the account's control_client row, whether it holds a JSON object or
 * JSON text of one, and keeps only keys whose text is not blank. save sends both texts to the
 * update_client_shop_condition procedure and logs its answer. conditionToStore and conditionToEdit
 * swap a blank condition for kEmptyCondition and back, so the dialog opens empty for a condition
 * that was emptied.
 */
#include "shared/shop_texts.h"

#include "backend/supabase_client.h"
#include "core/log_categories.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace {

// Gives a key's text or nothing. A missing or null value gives nothing, and so does a text that is
// blank once trimmed. A non-string goes through QVariant, so the number 5 gives "5"; an object or
// array gives an empty text and so nothing.
std::optional<QString> usable(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    const QString text = v.isString() ? v.toString() : v.toVariant().toString();
    // Only the check trims: the text returned keeps its leading and trailing spaces and line
    // breaks.
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

QCoro::Task<ShopTexts::Texts> ShopTexts::load(backend::SupabaseClient* client, QString accountId)
{
    if (!client)
        throw std::runtime_error("Not connected to the backend.");
    // The row is looked up by the account's uid; when none comes back, both texts stay unset.
    const auto row = co_await client->from(QStringLiteral("control_client"))
                         .select(QStringLiteral("shop_condition"))
                         .eq(QStringLiteral("uid"), accountId)
                         .maybeSingle();
    Texts texts;
    if (!row)
        co_return texts;
    QJsonValue column = row->value(QStringLiteral("shop_condition"));
    if (column.isString()) {
        // Some rows hold the object as JSON text.
        const QJsonDocument doc = QJsonDocument::fromJson(column.toString().toUtf8());
        if (doc.isObject())
            column = doc.object();
    }
    // Any other shape, including text that does not parse to a JSON object, also leaves both texts
    // unset.
    if (!column.isObject())
        co_return texts;
    texts.shopInfo = usable(column.toObject(), QStringLiteral("shopinfo"));
    texts.condition = usable(column.toObject(), QStringLiteral("condition"));
    co_return texts;
}

QCoro::Task<> ShopTexts::save(backend::SupabaseClient* client, QString shopInfo, QString condition)
{
    if (!client)
        throw std::runtime_error("Not connected to the backend.");
    const QJsonObject args { { QStringLiteral("p_shopinfo"), shopInfo }, { QStringLiteral("p_condition"), condition } };
    const QJsonValue answer = co_await client->rpc(QStringLiteral("update_client_shop_condition"), args);
    // The answer is wrapped in a one-element list because a QJsonDocument holds only an object or
    // an array, so a plain string or number answer could not be serialized alone.
    qCDebug(lcCounter).noquote() << QStringLiteral("SHOP CONDITION RPC SAVED: ")
            + QString::fromUtf8(QJsonDocument::fromVariant(QVariantList { answer.toVariant() })
                                    .toJson(QJsonDocument::Compact));
}

QString ShopTexts::conditionToStore(const QString& typed)
{
    const QString t = typed.trimmed();
    // A condition of only blanks, such as "   ", is stored as kEmptyCondition; any other text is
    // stored trimmed.
    return t.isEmpty() ? kEmptyCondition : t;
}

QString ShopTexts::conditionToEdit(const QString& current)
{
    // Only the exact placeholder is swapped back to an empty text; kDefaultCondition or any other
    // text opens as it is.
    return current == kEmptyCondition ? QString() : current;
}
