/*
 * Cleans search queries, builds the backend's prefix filter, merges the backend's matches with
 * cached rows into StockItem records, and reads price texts as numbers. mergeResults walks the
 * backend rows in order. It builds each record from the cached JSON, or from a freshly cached
 * copy, and always lays the backend's dpr and sfx over it. Cache writes are committed together at
 * the end.
 */
#include "counter/counter_search.h"

#include "common/sqlite_db.h"
#include "db/all_item_db.h"
#include "shared/item_record.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <optional>

namespace {

// Keeps ASCII digits and letters, the point and the Bengali block U+0980 to U+09FF; anything else,
// spaces included, is dropped.
bool keptChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'.'
        || (u >= 0x0980 && u <= 0x09FF);
}

/// A cached row's record: its JSON object, an empty map for anything else.
QVariantMap decodeJson(const QByteArray& json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    return doc.isObject() ? doc.object().toVariantMap() : QVariantMap();
}

bool missing(const QVariantMap& rec, const QString& key)
{
    const QVariant v = rec.value(key);
    return !v.isValid() || v.isNull();
}

} // namespace

QString CounterSearch::cleanQuery(const QString& text)
{
    QString out;
    // Trimmed, then filtered, so inner spaces and dashes vanish too: " Ab-12 " becomes "ab12"
    // after the lower-casing.
    for (const QChar c : text.trimmed()) {
        if (keptChar(c))
            out += c;
    }
    return out.toLower();
}

QString CounterSearch::orFilter(const QString& cleaned)
{
    // Two ilike conditions on the JSON data's isr and barcode, each with a trailing % so the query
    // matches as a prefix; the cleaned text goes in unescaped.
    return QStringLiteral("data->>isr.ilike.") + cleaned + QStringLiteral("%,data->>barcode.ilike.") + cleaned
        + QStringLiteral("%");
}

QList<StockItem> CounterSearch::mergeResults(const QString& ownerUid, const QJsonArray& backendRows,
                                             const QList<AllItemRow>& cacheRows)
{
    const QString isrKey = QStringLiteral("isr");
    const QString barcodeKey = QStringLiteral("barcode");
    QHash<QString, const AllItemRow*> cacheById;
    for (const auto& row : cacheRows)
        cacheById.insert(row.itemId.trimmed(), &row);
    // The search's cache writes share one transaction (one commit), opened at the first row that may need one.
    std::optional<SqliteTransaction> tx;

    QList<StockItem> results;
    results.reserve(backendRows.size());
    for (const auto& value : backendRows) {
        const QJsonObject row = value.toObject();
        const QVariantMap cols = row.toVariantMap();
        const QString itemId = ItemRecord::text(cols, QStringLiteral("item_id")).trimmed();
        if (itemId.isEmpty())
            continue;
        const QVariantMap backendRec = ItemRecord::fromBackendRow(row);
        const QString dpr = ItemRecord::text(backendRec, QStringLiteral("dpr"));
        const QString sfx = ItemRecord::text(backendRec, QStringLiteral("sfx"));
        // A column counts as present only when it exists and is not null; an absent or null htl or
        // jfx keeps the cached value below.
        const bool hasHtl = !missing(cols, QStringLiteral("htl"));
        const bool hasJfx = !missing(cols, QStringLiteral("jfx"));

        QVariantMap rec;
        const auto cached = cacheById.constFind(itemId);
        if (cached != cacheById.constEnd()) {
            const AllItemRow& cachedRow = **cached;
            rec = decodeJson(cachedRow.data);
            rec.insert(QStringLiteral("iid"), itemId);
            // An empty isr or barcode in the cached JSON is filled from the cached row's own
            // column, and from the backend row when that is empty too.
            for (const QString& key : { isrKey, barcodeKey }) {
                if (ItemRecord::text(rec, key).isEmpty()) {
                    const QString col = key == isrKey ? cachedRow.isr : cachedRow.barcode;
                    rec.insert(key, !col.isEmpty() ? col : ItemRecord::text(backendRec, key));
                }
            }
            rec.insert(QStringLiteral("dpr"), dpr);
            rec.insert(QStringLiteral("sfx"), sfx);
            // Without a backend htl the cached text stays, "0" when it has none; jfx falls back to
            // the cached text alone.
            if (hasHtl)
                rec.insert(QStringLiteral("htl"), backendRec.value(QStringLiteral("htl")));
            else
                rec.insert(QStringLiteral("htl"), ItemRecord::textOr(rec, QStringLiteral("htl"), QStringLiteral("0")));
            if (hasJfx)
                rec.insert(QStringLiteral("jfx"), backendRec.value(QStringLiteral("jfx")));
            else
                rec.insert(QStringLiteral("jfx"), ItemRecord::text(rec, QStringLiteral("jfx")));
        } else {
            SqliteDb& db = AllItemDB::database();
            // The transaction is opened once; when the database is already inside one, none is
            // opened and that outer one decides the commit.
            if (!tx && !db.inTransaction())
                tx.emplace(db);
            // The row's updated_at goes with it; when a stored row comes back, its JSON becomes
            // the record with the backend's htl and jfx, otherwise the backend record is used as
            // is.
            const auto stored = AllItemDB::cacheItem(backendRec, itemId, ownerUid,
                                                     ItemRecord::text(cols, QStringLiteral("updated_at")));
            if (stored) {
                rec = decodeJson(stored->data);
                rec.insert(QStringLiteral("iid"), itemId);
                rec.insert(QStringLiteral("htl"), backendRec.value(QStringLiteral("htl")));
                rec.insert(QStringLiteral("jfx"), backendRec.value(QStringLiteral("jfx")));
            } else {
                rec = backendRec;
            }
            rec.insert(QStringLiteral("dpr"), dpr);
            rec.insert(QStringLiteral("sfx"), sfx);
        }
        // On either path, an isr or barcode still missing comes from the backend row.
        for (const QString& key : { isrKey, barcodeKey }) {
            if (missing(rec, key))
                rec.insert(key, ItemRecord::text(backendRec, key));
        }
        results << StockItem::fromRecord(rec);
    }
    if (tx)
        tx->commit();
    return results;
}

bool CounterSearch::pricesValid(const QString& dpr, const QString& sfx)
{
    return readPrices(dpr, sfx).has_value();
}

std::optional<std::pair<double, double>> CounterSearch::readPrices(const QString& dpr, const QString& sfx)
{
    const QString d = dpr.trimmed();
    const QString s = sfx.trimmed();
    // Trimmed first, so " 3 " reads as 3; an empty text on either side means no prices at all.
    if (d.isEmpty() || s.isEmpty())
        return std::nullopt;
    bool okD = false;
    bool okS = false;
    const double dv = d.toDouble(&okD);
    const double sv = s.toDouble(&okS);
    // Either text failing to parse, or parsing to infinity or NaN, refuses both: "12 tk" fails,
    // while "12.50" gives 12.5.
    if (!okD || !okS || !std::isfinite(dv) || !std::isfinite(sv))
        return std::nullopt;
    return std::pair { dv, sv };
}
