#include "db/all_item_db.h"

#include "common/sqlite_db.h"
#include "core/log_categories.h"
#include "db/counter_data_folder.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

namespace {

std::unique_ptr<SqliteDb>& itemDbHandle()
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

QByteArray recordJson(const QVariantMap& record)
{
    return QJsonDocument(QJsonObject::fromVariantMap(record)).toJson(QJsonDocument::Compact);
}

/// The smallest text above every text that begins with `prefix`: the prefix followed by the highest code point.
QString prefixEnd(const QString& prefix)
{
    return prefix + QString::fromUcs4(U"\U0010FFFF");
}

const QString kRowColumns
    = QStringLiteral("id, owner_uid, item_id, isr, barcode, data, created_at, updated_at FROM all_item ");

AllItemRow readRow(const SqliteStatement& st)
{
    AllItemRow row;
    row.id = st.int64(0);
    row.ownerUid = st.text(1);
    row.itemId = st.text(2);
    row.isr = st.text(3);
    row.barcode = st.text(4);
    row.data = st.utf8(5).toByteArray();
    row.createdAt = st.text(6);
    row.updatedAt = st.text(7);
    return row;
}

/// Resets a kept statement when the reader stops early, so it holds no read open.
class StepScope
{
public:
    explicit StepScope(SqliteStatement& st)
        : m_st(st)
    {
    }
    ~StepScope() { m_st.reset(); }
    StepScope(const StepScope&) = delete;
    StepScope& operator=(const StepScope&) = delete;

private:
    SqliteStatement& m_st;
};

/// The ranked search over one account's rows. When both prefix ranges hold few rows, they are read whole and
/// ranked in memory. Otherwise each rank is read newest first and reading stops at the limit:
/// - exact ranks walk the (owner, key) index at one key, which is in id order;
/// - prefix ranks race two walks: the (owner, key) index over the prefix range, which yields every match but in
///   key order, and the (owner, id) index newest first in growing windows of ids, which yields matches in the
///   wanted order but passes over the rows that do not match. Whichever finishes first decides, so the work is
///   bounded by the smaller of the two walks: many matches end the id walk after the newest few, few matches
///   end the range walk.
class RankedSearch
{
public:
    RankedSearch(SqliteDb& db, const QString& ownerUid, const QString& q)
        : m_db(db)
        , m_owner(ownerUid.toUtf8())
        , m_q(q.toUtf8())
        , m_qEnd(prefixEnd(q).toUtf8())
    {
    }

    QList<qint64> run()
    {
        if (rankEveryMatch())
            return m_ids;
        if (exact(false) || exact(true))
            return m_ids;
        // Every row of ranks 0 and 1 is known now (the limit was not reached).
        if (prefix(false))
            return m_ids;
        // Rank 3 leaves out by its own condition the rows whose search key begins with q.
        prefix(true);
        return m_ids;
    }

private:
    // First range walk and first id window; both grow fourfold per round. The id window is far larger: passing
    // over an index entry inside SQLite costs a fraction of handing a row out.
    static constexpr int kFirstKeySteps = 64;
    static constexpr qint64 kFirstIdWindow = 1024;

    // Ranges of at most about this many rows each are read whole and ranked in memory.
    static constexpr int kSmallRange = 64;

    int need() const { return AllItemDB::kSearchLimit - int(m_ids.size()); }

    /// When both prefix ranges are small: every match with its rank (the lowest of its search key's and its
    /// barcode's), ranked and cut to the limit. False, with nothing taken, when a range is larger.
    bool rankEveryMatch()
    {
        // One statement walks both ranges: the search key's (ranks 0 and 2), then the barcode's (ranks 1 and 3).
        static const QString bothRanges = QStringLiteral(
            "SELECT id, isr = ?2 AS exact, 0 AS on_barcode FROM all_item INDEXED BY idx_all_item_owner_isr "
            "WHERE owner_uid = ?1 AND isr >= ?2 AND isr < ?3 "
            "UNION ALL SELECT id, barcode = ?2, 1 FROM all_item INDEXED BY idx_all_item_owner_barcode "
            "WHERE owner_uid = ?1 AND barcode >= ?2 AND barcode < ?3");
        QList<std::pair<int, qint64>> hits; // (rank, id)
        SqliteStatement& st = m_db.cached(bothRanges);
        StepScope scope(st);
        st.bindText(1, m_owner).bindText(2, m_q).bindText(3, m_qEnd);
        int rows = 0;
        while (st.step()) {
            if (++rows > 2 * kSmallRange)
                return false;
            const qint64 id = st.int64(0);
            const int rank = (st.int64(1) != 0 ? 0 : 2) + int(st.int64(2));
            auto same = std::find_if(hits.begin(), hits.end(), [id](const auto& h) { return h.second == id; });
            if (same == hits.end())
                hits.append({ rank, id });
            else
                same->first = std::min(same->first, rank);
        }
        std::sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first < b.first : a.second > b.second;
        });
        for (const auto& hit : std::as_const(hits)) {
            if (need() <= 0)
                break;
            take(hit.second);
        }
        return true;
    }

    void take(qint64 id)
    {
        m_ids << id;
        m_taken.insert(id);
    }

    /// Rank 0 (search key equals q) or rank 1 (barcode equals q); true when the limit is reached.
    bool exact(bool onBarcode)
    {
        static const QString onIsr = QStringLiteral("SELECT id FROM all_item INDEXED BY idx_all_item_owner_isr "
                                                    "WHERE owner_uid = ?1 AND isr = ?2 ORDER BY id DESC");
        static const QString onCode = QStringLiteral("SELECT id FROM all_item INDEXED BY idx_all_item_owner_barcode "
                                                     "WHERE owner_uid = ?1 AND barcode = ?2 ORDER BY id DESC");
        SqliteStatement& st = m_db.cached(onBarcode ? onCode : onIsr);
        StepScope scope(st);
        st.bindText(1, m_owner).bindText(2, m_q);
        while (need() > 0 && st.step()) {
            const qint64 id = st.int64(0);
            if (!m_taken.contains(id))
                take(id);
        }
        return need() <= 0;
    }

    /// Rank 2 (search key begins with q) or rank 3 (barcode begins with q, search key does not); true when the
    /// limit is reached.
    bool prefix(bool onBarcode)
    {
        static const QString keyOnIsr = QStringLiteral("SELECT id FROM all_item INDEXED BY idx_all_item_owner_isr "
                                                       "WHERE owner_uid = ?1 AND isr >= ?2 AND isr < ?3");
        static const QString keyOnCode
            = QStringLiteral("SELECT id, isr >= ?2 AND isr < ?3 FROM all_item INDEXED BY idx_all_item_owner_barcode "
                             "WHERE owner_uid = ?1 AND barcode >= ?2 AND barcode < ?3");
        static const QString idOnIsr = QStringLiteral(
            "SELECT id FROM all_item INDEXED BY idx_all_item_owner_newest WHERE owner_uid = ?1 AND id < ?4 "
            "AND id >= ?5 AND isr >= ?2 AND isr < ?3 ORDER BY id DESC");
        static const QString idOnCode = QStringLiteral(
            "SELECT id FROM all_item INDEXED BY idx_all_item_owner_newest WHERE owner_uid = ?1 AND id < ?4 "
            "AND id >= ?5 AND barcode >= ?2 AND barcode < ?3 AND NOT (isr >= ?2 AND isr < ?3) ORDER BY id DESC");
        static const QString newestSql = QStringLiteral("SELECT id FROM all_item INDEXED BY idx_all_item_owner_newest "
                                                        "WHERE owner_uid = ?1 ORDER BY id DESC LIMIT 1");
        qint64 upper = 0;
        {
            SqliteStatement& newest = m_db.cached(newestSql);
            StepScope scope(newest);
            newest.bindText(1, m_owner);
            if (!newest.step())
                return false; // no rows for this account
            upper = newest.int64(0) + 1;
        }
        SqliteStatement& byKey = m_db.cached(onBarcode ? keyOnCode : keyOnIsr);
        StepScope keyScope(byKey);
        byKey.bindText(1, m_owner).bindText(2, m_q).bindText(3, m_qEnd);
        SqliteStatement& byId = m_db.cached(onBarcode ? idOnCode : idOnIsr);

        const int wanted = need();
        QList<qint64> fromKey; // every match once the range walk has ended, in key order
        QList<qint64> fromId; // matches newest first
        int keySteps = kFirstKeySteps;
        qint64 idWindow = kFirstIdWindow;
        for (;;) {
            for (int i = 0; i < keySteps; ++i) {
                if (!byKey.step()) {
                    std::sort(fromKey.begin(), fromKey.end(), std::greater<qint64>());
                    for (qint64 id : std::as_const(fromKey)) {
                        if (need() <= 0)
                            break;
                        take(id);
                    }
                    return need() <= 0;
                }
                const qint64 id = byKey.int64(0);
                // On the barcode, a row whose search key begins with q belongs to rank 2.
                if (!m_taken.contains(id) && !(onBarcode && byKey.int64(1) != 0))
                    fromKey << id;
            }
            const qint64 lower = std::max<qint64>(0, upper - idWindow);
            {
                StepScope idScope(byId);
                byId.bindText(1, m_owner).bindText(2, m_q).bindText(3, m_qEnd).bindInt64(4, upper).bindInt64(5, lower);
                while (byId.step()) {
                    const qint64 id = byId.int64(0);
                    if (m_taken.contains(id))
                        continue;
                    fromId << id;
                    if (int(fromId.size()) >= wanted)
                        break;
                }
            }
            if (int(fromId.size()) >= wanted || lower == 0) {
                // The newest matches are known, or the id walk has passed over every row.
                for (qint64 id : std::as_const(fromId)) {
                    if (need() <= 0)
                        break;
                    take(id);
                }
                return need() <= 0;
            }
            upper = lower;
            keySteps *= 4;
            idWindow *= 4;
        }
    }

    SqliteDb& m_db;
    QByteArray m_owner;
    QByteArray m_q;
    QByteArray m_qEnd;
    QList<qint64> m_ids;
    QSet<qint64> m_taken;
};

std::optional<AllItemRow> findRowById(SqliteDb& db, qint64 id)
{
    static const QString sql = QStringLiteral("SELECT ") + kRowColumns + QStringLiteral("WHERE id = ?1");
    SqliteStatement& st = db.cached(sql);
    StepScope scope(st);
    st.bindInt64(1, id);
    if (!st.step())
        return std::nullopt;
    return readRow(st);
}

} // namespace

QVariantMap AllItemRow::toMap() const
{
    return { { QStringLiteral("id"), id },
             { QStringLiteral("owner_uid"), ownerUid },
             { QStringLiteral("item_id"), itemId },
             { QStringLiteral("isr"), isr },
             { QStringLiteral("barcode"), barcode },
             { QStringLiteral("data"), QString::fromUtf8(data) },
             { QStringLiteral("created_at"), createdAt.isNull() ? QVariant() : QVariant(createdAt) },
             { QStringLiteral("updated_at"), updatedAt.isNull() ? QVariant() : QVariant(updatedAt) } };
}

SqliteDb& AllItemDB::database()
{
    auto& db = itemDbHandle();
    if (db)
        return *db;
    const QString path = QDir(CounterDataFolder::ensure()).filePath(QStringLiteral("all_item.db"));
    qCDebug(lcCounter).noquote() << "ALL_ITEM_DB PATH: " + path;
    auto fresh = std::make_unique<SqliteDb>(path);
    // A cache of backend rows: a write-ahead log with normal syncing keeps each search's writes to one short
    // commit without a disk flush; a power cut can lose only the latest writes, which the next search repeats.
    try {
        fresh->exec(QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL"));
    } catch (const SqliteError& e) {
        // A folder that cannot hold the log (a network share) keeps the default journal: slower, still correct.
        qCDebug(lcCounter).noquote() << "ALL_ITEM_DB journal: " + e.message();
    }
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
    // The search reads an account's rows newest first from this index; files made before it get it here.
    fresh->exec(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_all_item_owner_newest ON all_item(owner_uid, id, isr, barcode)"));
    db = std::move(fresh);
    return *db;
}

void AllItemDB::close()
{
    itemDbHandle().reset();
}

void AllItemDB::upsertItem(const QVariantMap& record, const QString& itemId, const QString& ownerUid,
                           const QString& updatedAt)
{
    storeRow(record, recordJson(record), itemId, ownerUid, updatedAt);
}

void AllItemDB::storeRow(const QVariantMap& record, const QByteArray& json, const QString& itemId,
                         const QString& ownerUid, const QString& updatedAt)
{
    static const QString sql
        = QStringLiteral("INSERT INTO all_item (owner_uid, item_id, isr, barcode, data, created_at, updated_at) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(owner_uid, item_id) DO UPDATE SET "
                         "isr = excluded.isr, barcode = excluded.barcode, data = excluded.data, "
                         "updated_at = excluded.updated_at");
    SqliteDb& db = database();
    const QByteArray now = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8();
    SqliteStatement& st = db.cached(sql);
    StepScope scope(st);
    st.bindText(1, ownerUid.toUtf8())
        .bindText(2, itemId.toUtf8())
        .bindText(3, keyText(record, QStringLiteral("isr")).toUtf8())
        .bindText(4, keyText(record, QStringLiteral("barcode")).toUtf8())
        .bindText(5, json)
        .bindText(6, now)
        .bindText(7, updatedAt.isEmpty() ? now : updatedAt.toUtf8());
    while (st.step()) { }
}

std::optional<AllItemRow> AllItemDB::cacheItem(const QVariantMap& record, const QString& itemId,
                                               const QString& ownerUid, const QString& updatedAt)
{
    const auto cached = findItem(itemId, ownerUid);
    const QByteArray json = recordJson(record);
    if (cached && cached->data == json && (updatedAt.isEmpty() || cached->updatedAt == updatedAt))
        return cached;
    storeRow(record, json, itemId, ownerUid, updatedAt);
    return findItem(itemId, ownerUid);
}

std::optional<AllItemRow> AllItemDB::findItem(const QString& itemId, const QString& ownerUid)
{
    SqliteStatement& st = database().cached(QStringLiteral("SELECT ") + kRowColumns
                                            + QStringLiteral("WHERE owner_uid = ? AND item_id = ? LIMIT 1"));
    StepScope scope(st);
    st.bind(1, ownerUid).bind(2, itemId);
    if (!st.step())
        return std::nullopt;
    return readRow(st);
}

std::optional<QVariantMap> AllItemDB::getItemById(const QString& itemId, const QString& ownerUid)
{
    const auto row = findItem(itemId, ownerUid);
    if (!row)
        return std::nullopt;
    return row->toMap();
}

QList<AllItemRow> AllItemDB::searchItems(const QString& ownerUid, const QString& query)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return {};
    // The key columns are stored lower-cased, so a prefix is a range on the indexed column: no LIKE pattern,
    // hence no wildcard in the typed text can widen the match.
    SqliteDb& db = database();
    const QList<qint64> ids = RankedSearch(db, ownerUid, q).run();
    if (ids.isEmpty())
        return {};
    if (ids.size() == 1) {
        const auto row = findRowById(db, ids.first());
        return row ? QList<AllItemRow> { *row } : QList<AllItemRow> {};
    }
    // One read for the chosen rows; parameters left unbound are null and match nothing.
    static const QString byIds = [] {
        QStringList marks;
        for (int i = 1; i <= kSearchLimit; ++i)
            marks << QStringLiteral("?%1").arg(i);
        return QStringLiteral("SELECT ") + kRowColumns + QStringLiteral("WHERE id IN (") + marks.join(u',')
            + QStringLiteral(")");
    }();
    SqliteStatement& st = db.cached(byIds);
    StepScope scope(st);
    for (int i = 0; i < ids.size(); ++i)
        st.bindInt64(i + 1, ids.at(i));
    QList<AllItemRow> found;
    found.reserve(ids.size());
    while (st.step())
        found << readRow(st);
    QList<AllItemRow> rows;
    rows.reserve(ids.size());
    for (qint64 id : ids) {
        for (auto& row : found) {
            if (row.id == id) {
                rows << std::move(row);
                break;
            }
        }
    }
    return rows;
}
