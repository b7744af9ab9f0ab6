/*
 * Pure conversions for the write-off pages: keys and ids built from the user name and a clock
 * value, the quantity and date texts, the remote procedure's parameter object, and item records
 * read from entry rows either strictly or tolerantly. None of it touches the network; parameters()
 * is what WriteOffSave captures and sends.
 */
#include "items/write_off_rules.h"

#include "backend/value_text.h"
#include "shared/amounts.h"
#include "shared/item_record.h"

#include <cmath>

QString WriteOffRules::userNameKey(const QString& userName)
{
    QString key;
    // Characters outside a-z and 0-9 after lowering, accented letters included, are dropped rather
    // than folded; a name made only of symbols gives an empty key.
    for (const QChar c : userName.toLower())
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            key += c;
    return key;
}

QString WriteOffRules::histId(const QString& userNameKey, qint64 msecsSinceEpoch)
{
    // No separator is placed between the parts: key "ab" and 42 give "ab42".
    return userNameKey + QString::number(msecsSinceEpoch);
}

QString WriteOffRules::createdAt(const QDate& day)
{
    // An invalid date makes toString return an empty string, leaving only the time part.
    return day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("T00:00:00+00:00");
}

std::optional<double> WriteOffRules::quantity(const QString& text)
{
    double value = 0;
    // Rejects text Amounts::parse cannot read, infinities and NaN, zero and negatives.
    if (!Amounts::parse(text.trimmed(), &value) || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

QString WriteOffRules::itemName(const StockItem& item)
{
    // simplified() trims and turns every run of whitespace into a single blank.
    return item.nameLine().simplified();
}

QString WriteOffRules::company(const StockItem& item)
{
    const QString own = item.writeOffCompany.trimmed();
    // A write-off company of only blanks counts as none, so the item's company is used.
    return own.isEmpty() ? item.company.trimmed() : own;
}

QString WriteOffRules::errorDetail(const QString& details, const QString& hint)
{
    return details + QStringLiteral("\n\n") + hint;
}

QJsonObject WriteOffRules::parameters(const Entry& e)
{
    // p_byp and p_mrp are totals, not unit prices: a unit buy of 2.5 with quantity 4 sends 10.
    return { { QStringLiteral("p_uid"), e.uid },
             { QStringLiteral("p_item_type"), e.itemType },
             { QStringLiteral("p_hist_id"), e.histId },
             { QStringLiteral("p_item_id"), e.itemId },
             { QStringLiteral("p_qty"), e.qty },
             { QStringLiteral("p_byp"), e.unitBuy * e.qty },
             { QStringLiteral("p_mrp"), e.unitMrp * e.qty },
             { QStringLiteral("p_item_name"), e.itemName },
             { QStringLiteral("p_company"), e.company },
             { QStringLiteral("p_user_name"), e.performer },
             { QStringLiteral("p_created_at"), e.createdAt } };
}

std::optional<StockItem> WriteOffRules::entryItem(const QJsonObject& row)
{
    // Strict reading: a null data, like any other non-object, gives nothing.
    if (!row.value(QStringLiteral("data")).isObject())
        return std::nullopt;
    return StockItem::fromRow(row);
}

WriteOffRules::Record WriteOffRules::Record::fromRow(const QJsonObject& row)
{
    const auto text = [&](const char* key) { return ValueText::of(row.value(QLatin1String(key))); };
    // Every field is read as text through ValueText::of, so figures are displayed as stored.
    return { text("item_name"), text("company"), text("qty"), text("byp"), text("mrp") };
}

namespace {

/// The first of the values that is present and not null.
QVariant firstPresent(std::initializer_list<QJsonValue> values, const QVariant& fallback = {})
{
    // The list's order is its priority; a key present with null is skipped like a missing one, and
    // with none present the fallback is returned, by default an invalid QVariant.
    for (const QJsonValue& v : values)
        if (!v.isUndefined() && !v.isNull())
            return v.toVariant();
    return fallback;
}

} // namespace

std::optional<StockItem> WriteOffRules::tolerantEntryItem(const QJsonObject& row)
{
    const auto r = [&](const char* key) { return row.value(QLatin1String(key)); };
    QVariantMap item;
    if (r("data").isObject()) {
        const QJsonObject data = r("data").toObject();
        const auto d = [&](const char* key) { return data.value(QLatin1String(key)); };
        item = data.toVariantMap();
        // Row columns win over data; iid and item_id fall back to each other in opposite order, so
        // within data each first tries its own name.
        item.insert(QStringLiteral("iid"), firstPresent({ r("item_id"), d("iid"), d("item_id") }));
        item.insert(QStringLiteral("item_id"), firstPresent({ r("item_id"), d("item_id"), d("iid") }));
        item.insert(QStringLiteral("htl"), firstPresent({ r("htl"), d("htl") }));
        item.insert(QStringLiteral("jfx"), firstPresent({ r("jfx"), d("jfx") }));
    } else {
        // Without a data object the whole row is the item; htl defaults to 0 and jfx to an empty
        // text when missing or null.
        item = row.toVariantMap();
        const QVariant id = firstPresent({ r("item_id"), r("iid") });
        item.insert(QStringLiteral("iid"), id);
        item.insert(QStringLiteral("item_id"), id);
        item.insert(QStringLiteral("htl"), firstPresent({ r("htl") }, 0));
        item.insert(QStringLiteral("jfx"), firstPresent({ r("jfx") }, QString()));
    }
    StockItem read = StockItem::fromRecord(item);
    // A record whose id comes out empty, such as a row with neither item_id nor iid, is dropped.
    if (read.id.isEmpty())
        return std::nullopt;
    return read;
}
