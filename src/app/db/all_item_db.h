#pragma once

#include "core_export.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

class SqliteDb;

/// One cached row of `all_item`, read into plain fields (`data` is the record's JSON text).
struct CORVANTA_CORE_EXPORT AllItemRow
{
    qint64 id = 0;
    QString ownerUid;
    QString itemId;
    QString isr;
    QString barcode;
    QByteArray data; // the record's JSON text, UTF-8
    QString createdAt;
    QString updatedAt;

    /// The row as a map keyed by column name.
    QVariantMap toMap() const;
};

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
    /// Stores the record like upsertItem, but leaves the cached row untouched when it already holds the same
    /// record (and the same updated-at, when one is given). Answers the cached row as it stands afterwards.
    static std::optional<AllItemRow> cacheItem(const QVariantMap& record, const QString& itemId,
                                               const QString& ownerUid, const QString& updatedAt = {});
    static std::optional<QVariantMap> getItemById(const QString& itemId, const QString& ownerUid);
    static std::optional<AllItemRow> findItem(const QString& itemId, const QString& ownerUid);
    /// At most ten rows whose search key or barcode begins with the trimmed, lower-cased query, exact matches
    /// first (search key, then barcode), then prefixes (search key, then barcode), newest first within a rank.
    /// The work done does not grow with the number of matching rows.
    static QList<AllItemRow> searchItems(const QString& ownerUid, const QString& query);

private:
    static void storeRow(const QVariantMap& record, const QByteArray& json, const QString& itemId,
                         const QString& ownerUid, const QString& updatedAt);
};
