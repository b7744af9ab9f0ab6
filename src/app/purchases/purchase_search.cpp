/*
 * Combines the search rows from the backend with the item rows cached on the device into one
 * ordered result list, and reports which backend items the cache lacks. Both sides are keyed by
 * the trimmed, lower-cased isr text. When any backend row is usable, the backend's order and
 * membership decide the results; otherwise the cache alone answers. mergeAndCache runs the merge
 * and then upserts the missing items into AllItemDB for the owner.
 */
#include "purchases/purchase_search.h"

#include "core/log_categories.h"
#include "db/all_item_db.h"
#include "shared/item_record.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

/// Entries kept in the order their key was first seen; a later entry with the same key replaces the value.
struct OrderedRecords
{
    QStringList keys;
    QHash<QString, QVariantMap> byKey;

    void put(const QString& key, const QVariantMap& record)
    {
        if (!byKey.contains(key))
            keys << key;
        byKey.insert(key, record);
    }
};

struct BackendEntry
{
    QVariantMap record;
    QString updatedAt;
};

} // namespace

PurchaseSearch::Merge PurchaseSearch::merge(const QJsonArray& backendRows, const QList<AllItemRow>& cacheRows,
                                            StockItem::Reading reading)
{
    const QString isrKey = QStringLiteral("isr");
    Merge out;

    OrderedRecords backend;
    QHash<QString, QString> updatedAt;
    for (const QJsonValue& v : backendRows) {
        const QJsonObject row = v.toObject();
        QVariantMap record = ItemRecord::fromBackendRow(row);
        const QString itemId = record.value(QStringLiteral("iid")).toString();
        const QString key = ItemRecord::text(record, isrKey).trimmed().toLower();
        // A row without an id or isr key cannot be matched and is dropped. Rows with the same key
        // keep the first position and the last record.
        if (itemId.isEmpty() || key.isEmpty())
            continue;
        backend.put(key, record);
        const QJsonValue at = row.value(QStringLiteral("updated_at"));
        // updated_at is kept as text: a number is written out as text and any other value becomes
        // empty. It travels with the cache write.
        updatedAt.insert(key,
                         at.isString()       ? at.toString()
                             : at.isDouble() ? QString::number(at.toDouble())
                                             : QString());
    }

    OrderedRecords local;
    for (const AllItemRow& row : cacheRows) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(row.data, &error);
        // An unreadable cache row is reported in skipped and logged, but it does not stop the
        // merge.
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            const QString reason = error.error != QJsonParseError::NoError ? error.errorString()
                                                                           : QStringLiteral("data is not an object");
            out.skipped << reason;
            qCDebug(lcPurchases).noquote() << QStringLiteral("Device item parse error: ") + reason;
            continue;
        }
        QVariantMap record = doc.object().toVariantMap();
        // The id prefers the row's column over the stored iid, while the key prefers the stored
        // isr over the row's column. The chosen values are written back into the record.
        QString itemId = row.itemId.trimmed();
        if (itemId.isEmpty())
            itemId = ItemRecord::text(record, QStringLiteral("iid")).trimmed();
        if (itemId.isEmpty())
            continue;
        record.insert(QStringLiteral("iid"), itemId);
        QString key = ItemRecord::text(record, isrKey).trimmed().toLower();
        if (key.isEmpty())
            key = row.isr.trimmed().toLower();
        if (key.isEmpty())
            continue;
        record.insert(isrKey, key);
        // A barcode missing from the stored data is filled from the row's column.
        if (ItemRecord::text(record, QStringLiteral("barcode")).isEmpty())
            record.insert(QStringLiteral("barcode"), row.barcode);
        local.put(key, record);
    }

    // With no usable backend row, the cache rows are the results in cache order, and nothing is
    // queued for writing.
    if (backend.keys.isEmpty()) {
        for (const QString& key : std::as_const(local.keys))
            out.results << StockItem::fromRecord(local.byKey.value(key), reading);
        return out;
    }
    for (const QString& key : std::as_const(backend.keys)) {
        const QVariantMap b = backend.byKey.value(key);
        // A backend item unknown to the device is returned as the backend gave it and queued for
        // the cache with its updated_at.
        if (!local.byKey.contains(key)) {
            out.cacheWrites.append({ b, b.value(QStringLiteral("iid")).toString(), updatedAt.value(key) });
            out.results << StockItem::fromRecord(b, reading);
            continue;
        }
        // A known item keeps its cached details but takes iid, dpr, sfx, htl and jfx from the
        // backend; a missing htl becomes "0". Cache-only items are left out once the backend has
        // answered.
        QVariantMap merged = local.byKey.value(key);
        merged.insert(QStringLiteral("iid"), b.value(QStringLiteral("iid")));
        merged.insert(QStringLiteral("dpr"), ItemRecord::text(b, QStringLiteral("dpr")));
        merged.insert(QStringLiteral("sfx"), ItemRecord::text(b, QStringLiteral("sfx")));
        merged.insert(QStringLiteral("htl"), ItemRecord::textOr(b, QStringLiteral("htl"), QStringLiteral("0")));
        merged.insert(QStringLiteral("jfx"), ItemRecord::text(b, QStringLiteral("jfx")));
        out.results << StockItem::fromRecord(merged, reading);
    }
    return out;
}

QList<StockItem> PurchaseSearch::mergeAndCache(const QString& ownerUid, const QJsonArray& backendRows,
                                               const QList<AllItemRow>& cacheRows, StockItem::Reading reading)
{
    // The cache writes happen after the merge, and the returned results do not depend on them.
    Merge m = merge(backendRows, cacheRows, reading);
    for (const CacheWrite& w : std::as_const(m.cacheWrites))
        AllItemDB::upsertItem(w.record, w.itemId, ownerUid, w.updatedAt);
    return m.results;
}
