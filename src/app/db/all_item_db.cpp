#include "db/all_item_db.h"

#include "core/log_categories.h"
#include "db/counter_data_folder.h"
#include "platform/sqlite_db.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace {

std::unique_ptr<SqliteDb>& handle()
{
    static std::unique_ptr<SqliteDb> db;
    return db;
}

QString keyText(const QVariantMap& record, const QString& key)
{
    const QVariant v = record.value(key);
    if (!v.isValid() || v.isNull())
        return {};
    return v.toString().trimmed().toLower();
}

/// The smallest text above every text that begins with `prefix`: the prefix followed by the highest code point.
QString prefixEnd(const QString& prefix)
{
    return prefix + QString::fromUcs4(U"\U0010FFFF");
}

} // namespace

SqliteDb& AllItemDB::database()
{
    auto& db = handle();
    if (db)
        return *db;
    const QString path = QDir(CounterDataFolder::ensure()).filePath(QStringLiteral("all_item.db"));
    qCDebug(lcCounter).noquote() << "ALL_ITEM_DB PATH: " + path;
    auto fresh = std::make_unique<SqliteDb>(path);
    if (fresh->userVersion() == 0) {
        SqliteTransaction tx(*fresh);
        fresh->exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS all_item (id INTEGER PRIMARY KEY AUTOINCREMENT, owner_uid TEXT NOT NULL, "
            "item_id TEXT NOT NULL, isr TEXT NOT NULL DEFAULT '', barcode TEXT NOT NULL DEFAULT '', "
            "data TEXT NOT NULL DEFAULT '{}', created_at TEXT, updated_at TEXT, UNIQUE(owner_uid, item_id));"
            "CREATE INDEX IF NOT EXISTS idx_all_item_owner_isr ON all_item(owner_uid, isr);"
            "CREATE INDEX IF NOT EXISTS idx_all_item_owner_barcode ON all_item(owner_uid, barcode);"
            "CREATE INDEX IF NOT EXISTS idx_all_item_owner_item ON all_item(owner_uid, item_id)"));
        fresh->setUserVersion(kSchemaVersion);
        tx.commit();
    }
    db = std::move(fresh);
    return *db;
}

void AllItemDB::close()
{
    handle().reset();
}

void AllItemDB::upsertItem(const QVariantMap& record, const QString& itemId, const QString& ownerUid,
                           const QString& updatedAt)
{
    SqliteDb& db = database();
    const QString now = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
    const QString json
        = QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(record)).toJson(QJsonDocument::Compact));
    db.run(QStringLiteral("INSERT INTO all_item (owner_uid, item_id, isr, barcode, data, created_at, updated_at) "
                          "VALUES (?,?,?,?,?,?,?) ON CONFLICT(owner_uid, item_id) DO UPDATE SET "
                          "isr = excluded.isr, barcode = excluded.barcode, data = excluded.data, "
                          "updated_at = excluded.updated_at"),
           { ownerUid, itemId, keyText(record, QStringLiteral("isr")), keyText(record, QStringLiteral("barcode")), json,
             now, updatedAt.isEmpty() ? now : updatedAt });
}

std::optional<QVariantMap> AllItemDB::getItemById(const QString& itemId, const QString& ownerUid)
{
    const auto rows = database().query(
        QStringLiteral("SELECT * FROM all_item WHERE owner_uid = ? AND item_id = ? LIMIT 1"), { ownerUid, itemId });
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

QList<QVariantMap> AllItemDB::searchItems(const QString& ownerUid, const QString& query)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return {};
    // The key columns are stored lower-cased, so a prefix is a range on the indexed column: no LIKE pattern,
    // hence no wildcard in the typed text can widen the match, and the (owner_uid, isr/barcode) indexes apply.
    auto st = database().prepare(
        QStringLiteral("SELECT * FROM all_item WHERE owner_uid = :uid AND "
                       "((isr >= :q AND isr < :qend) OR (barcode >= :q AND barcode < :qend)) "
                       "ORDER BY CASE WHEN isr = :q THEN 0 WHEN barcode = :q THEN 1 "
                       "WHEN isr >= :q AND isr < :qend THEN 2 WHEN barcode >= :q AND barcode < :qend THEN 3 "
                       "ELSE 4 END, id DESC LIMIT %1")
            .arg(kSearchLimit));
    st.bind(QStringLiteral(":uid"), ownerUid).bind(QStringLiteral(":q"), q).bind(QStringLiteral(":qend"), prefixEnd(q));
    QList<QVariantMap> rows;
    while (st.step())
        rows << st.row();
    return rows;
}
