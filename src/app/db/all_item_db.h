#pragma once

#include "core/core_export.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

class SqliteDb;

/// The local item cache: table `all_item` of `all_item.db`, one cached item record per account and item.
class CORVANTA_CORE_EXPORT AllItemDB
{
public:
    static constexpr int kSchemaVersion = 1;
    static constexpr int kSearchLimit = 10;

    static SqliteDb& database();
    static void close();

    /// Stores the record as the cached row of that account and item in one statement, so two writers of the
    /// same new item end with one row holding the later values. `updatedAt` empty means "now".
    static void upsertItem(const QVariantMap& record, const QString& itemId, const QString& ownerUid,
                           const QString& updatedAt = {});
    static std::optional<QVariantMap> getItemById(const QString& itemId, const QString& ownerUid);
    /// At most ten rows whose search key or barcode begins with the trimmed, lower-cased query, exact matches
    /// first (search key, then barcode), then prefixes, newest first within a rank.
    static QList<QVariantMap> searchItems(const QString& ownerUid, const QString& query);
};
