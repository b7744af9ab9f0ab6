#pragma once

#include "core_export.h"

#include "shared/item_record.h"
#include <QJsonArray>
#include <QList>
#include <QString>

#include <QVariantMap>

struct AllItemRow;

/// The item search of the purchase, return and transfer pages without their screens: the backend's matches
/// merged with the local item cache's, keyed by the lower-cased search key.
class CORVANTA_CORE_EXPORT PurchaseSearch
{
public:
    static constexpr int kMinQueryLength = 3;
    static constexpr int kLimit = 10;

    /// A backend match the cache did not return, to be written into it as the record the cache keeps.
    struct CacheWrite
    {
        QVariantMap record;
        QString itemId;
        QString updatedAt;
    };
    struct Merge
    {
        QList<StockItem> results;
        QList<CacheWrite> cacheWrites;
        /// Cached rows that could not be read (skipped alone), with the reason.
        QStringList skipped;
    };

    /// The results in the backend's order: a key the cache also has gives the cached record with the backend's
    /// item id, prices, stock and `jfx`; a key only the backend has gives the backend record (and a cache write).
    /// A later backend row with a key already seen takes the earlier one's place. Cached records the backend did
    /// not return are left out, unless the backend returned no usable row at all.
    /// `reading` is how the results read their stock and alert level.
    static Merge merge(const QJsonArray& backendRows, const QList<AllItemRow>& cacheRows,
                       StockItem::Reading reading = StockItem::Reading::Decimal);

    /// merge, then the cache writes through AllItemDB::upsertItem one after another; store failures reach the caller.
    static QList<StockItem> mergeAndCache(const QString& ownerUid, const QJsonArray& backendRows,
                                          const QList<AllItemRow>& cacheRows,
                                          StockItem::Reading reading = StockItem::Reading::Decimal);
};
