/*
 * Keeps finished memos in table final_memo_history of final_memo.db, one row per account uid and
 * memo id. database() opens the file on first use, keeps it in a function-local handle until
 * close(), and builds or upgrades the schema by its user version before any read or write runs.
 * Saves trim and check both ids, store the items as a compact JSON array with their count, and
 * rely on the unique (uid, memo_id) pair to refuse a repeat. Readers trim their ids too, answer
 * nothing for an empty one, and list an account's memos newest id first.
 */
#include "db/final_memo_db.h"

#include "backend/value_text.h"
#include "common/sqlite_db.h"
#include "db/counter_data_folder.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

#include <memory>

namespace {

// Holds the open database from the first database() call until close(); it is empty before and
// after.
std::unique_ptr<SqliteDb>& finalMemoDbHandle()
{
    static std::unique_ptr<SqliteDb> db;
    return db;
}

// Every column of the current table, in createTable's order; the version 4 rebuild uses it to
// choose which columns of the old table to copy.
const QStringList& listedColumns()
{
    static const QStringList cols { "id",
                                    "uid",
                                    "memo_id",
                                    "display_memo_id",
                                    "customer_name",
                                    "customer_mobile",
                                    "total_price",
                                    "discount",
                                    "previous_due",
                                    "payable",
                                    "paid",
                                    "current_due",
                                    "condition_text",
                                    "shop_info",
                                    "item_count",
                                    "items_json",
                                    "memo_date",
                                    "created_at" };
    return cols;
}

// The table is created without IF NOT EXISTS, so this runs only on a new file or after the old
// table was renamed away; a second call on the same file fails.
void createTable(SqliteDb& db)
{
    db.exec(QStringLiteral(
        "CREATE TABLE final_memo_history ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT NOT NULL, memo_id TEXT NOT NULL, display_memo_id TEXT, "
        "customer_name TEXT, customer_mobile TEXT, total_price REAL DEFAULT 0, discount REAL DEFAULT 0, "
        "previous_due REAL DEFAULT 0, payable REAL DEFAULT 0, paid REAL DEFAULT 0, current_due REAL DEFAULT 0, "
        "condition_text TEXT, shop_info TEXT, item_count INTEGER DEFAULT 0, items_json TEXT, memo_date TEXT, "
        "created_at TEXT, UNIQUE(uid, memo_id))"));
}

void createIndexes(SqliteDb& db)
{
    db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_final_memo_uid ON final_memo_history(uid);"
                           "CREATE INDEX IF NOT EXISTS idx_final_memo_uid_memo ON final_memo_history(uid, memo_id)"));
}

// Every SqliteError from the statement is swallowed, not only the one for a column that exists.
void addColumnIgnoringFailure(SqliteDb& db, const QString& sql)
{
    try {
        db.exec(sql);
    } catch (const SqliteError&) {
        // The column is there already.
    }
}

// Runs each step above oldVersion in turn, then stamps the version: from version 2, for example,
// the uid column is added (step 3) and then the table is rebuilt (step 4).
void upgrade(SqliteDb& db, int oldVersion)
{
    // One transaction for every step: a rebuild that fails half-way must leave the old table as it was
    // (and the version unchanged), not a renamed table without its replacement.
    SqliteTransaction tx(db);
    if (oldVersion < 2)
        addColumnIgnoringFailure(db, QStringLiteral("ALTER TABLE final_memo_history ADD COLUMN display_memo_id TEXT"));
    if (oldVersion < 3)
        addColumnIgnoringFailure(db, QStringLiteral("ALTER TABLE final_memo_history ADD COLUMN uid TEXT"));
    // The new table carries UNIQUE(uid, memo_id) and NOT NULL on both ids, which ALTER TABLE
    // cannot add to an existing table, hence the rename, create, copy and drop.
    if (oldVersion < 4) {
        db.exec(QStringLiteral("ALTER TABLE final_memo_history RENAME TO final_memo_history_old"));
        createTable(db);
        // Only the listed columns that the old table really has are copied; the names come from our own list.
        QStringList cols;
        for (const auto& row : db.query(QStringLiteral("PRAGMA table_info(final_memo_history_old)"))) {
            const QString name = row.value(QStringLiteral("name")).toString();
            if (listedColumns().contains(name))
                cols << name;
        }
        QStringList selected;
        // The rebuilt uid column is NOT NULL, so a uid left null by the step 3 column is copied as
        // empty text instead of failing the insert.
        for (const auto& c : cols)
            selected << (c == QLatin1String("uid") ? QStringLiteral("COALESCE(uid, '')") : c);
        // OR IGNORE skips a row that repeats an account and memo id; rows go in the old order, so the first wins.
        db.exec(QStringLiteral("INSERT OR IGNORE INTO final_memo_history (%1) SELECT %2 FROM final_memo_history_old "
                               "WHERE memo_id IS NOT NULL ORDER BY rowid")
                    .arg(cols.join(u','), selected.join(u',')));
        db.exec(QStringLiteral("DROP TABLE final_memo_history_old"));
        // The indexes are made after the copy; the old indexes moved with the renamed table and
        // went away when it was dropped, which frees their names.
        createIndexes(db);
    }
    db.setUserVersion(FinalMemoDB::kSchemaVersion);
    tx.commit();
}

// Keeps a stored null apart from empty text: null gives nullopt, and any other value goes through
// ValueText::of.
std::optional<QString> columnText(const SqliteStatement& row, int column)
{
    const QVariant v = row.value(column);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return ValueText::of(v);
}

/// The columns a saved memo is read from, in the order memoOf reads them.
const QString kMemoColumns = QStringLiteral(
    "uid, memo_id, display_memo_id, customer_name, customer_mobile, total_price, discount, previous_due, payable, "
    "paid, current_due, condition_text, shop_info, item_count, items_json, memo_date, created_at");

// Reads by position, so these indices must follow kMemoColumns; only the two dates keep a null as
// nullopt, the other fields are always converted.
SavedMemo memoOf(const SqliteStatement& row)
{
    const auto text = [&row](int i) { return ValueText::of(row.value(i)); };
    const auto figure = [&row](int i) { return MemoFigure::of(row.value(i)); };
    SavedMemo m;
    m.uid = text(0);
    m.memoId = text(1);
    m.displayMemoId = text(2);
    m.customerName = text(3);
    m.customerMobile = text(4);
    m.totalPrice = figure(5);
    m.discount = figure(6);
    m.previousDue = figure(7);
    m.payable = figure(8);
    m.paid = figure(9);
    m.currentDue = figure(10);
    m.conditionText = text(11);
    m.shopInfo = text(12);
    m.itemCount = figure(13);
    m.itemsJson = text(14);
    m.memoDate = columnText(row, 15);
    m.createdAt = columnText(row, 16);
    return m;
}

// Local time with milliseconds in ISO form, as written to created_at.
QString nowIso()
{
    return QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
}

} // namespace

SqliteDb& FinalMemoDB::database()
{
    auto& db = finalMemoDbHandle();
    if (db)
        return *db;
    SqliteDb(QStringLiteral(":memory:")).close();

    auto fresh
        = std::make_unique<SqliteDb>(QDir(CounterDataFolder::ensure()).filePath(QStringLiteral("final_memo.db")));
    // Version 0 is taken as a new file whose table, indexes and version are made in one
    // transaction; a version above kSchemaVersion takes neither branch, and the file is used as it
    // is.
    const int version = fresh->userVersion();
    if (version == 0) {
        SqliteTransaction tx(*fresh);
        createTable(*fresh);
        createIndexes(*fresh);
        fresh->setUserVersion(kSchemaVersion);
        tx.commit();
    } else if (version < kSchemaVersion) {
        upgrade(*fresh, version);
    }
    // The handle is stored only after the schema steps succeed, so a throw above leaves it empty
    // and the next call tries again.
    db = std::move(fresh);
    return *db;
}

void FinalMemoDB::close()
{
    finalMemoDbHandle().reset();
}

// Both ids are trimmed before they are checked and stored, so " A1 " and "A1" name the same memo;
// each failed check throws FinalMemoError before anything is written.
qint64 FinalMemoDB::saveFinalMemo(const FinalMemo& memo)
{
    SqliteDb& db = database();
    const QString uid = memo.uid.trimmed();
    const QString memoId = memo.memoId.trimmed();
    if (uid.isEmpty())
        throw FinalMemoError(QStringLiteral("UID is required to save memo."));
    if (memoId.isEmpty())
        throw FinalMemoError(QStringLiteral("Memo ID is required to save memo."));
    if (memo.items.isEmpty())
        throw FinalMemoError(QStringLiteral("No memo items found to save."));

    const QByteArray json = QJsonDocument(QJsonArray::fromVariantList(memo.items)).toJson(QJsonDocument::Compact);
    // INSERT OR ABORT makes a second save of the same uid and memo id fail on the unique pair
    // instead of replacing the stored memo; item_count comes from the items list, not from the
    // caller.
    db.run(QStringLiteral("INSERT OR ABORT INTO final_memo_history (uid, memo_id, display_memo_id, customer_name, "
                          "customer_mobile, total_price, discount, previous_due, payable, paid, current_due, "
                          "condition_text, shop_info, item_count, items_json, memo_date, created_at) "
                          "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
           { uid, memoId, memo.displayMemoId, memo.customerName, memo.customerMobile, memo.totalPrice, memo.discount,
             memo.previousDue, memo.payable, memo.paid, memo.currentDue, memo.conditionText, memo.shopInfo,
             qint64(memo.items.size()), QString::fromUtf8(json), memo.memoDate, nowIso() });
    return db.lastInsertRowId();
}

// Answers one outcome per memo, in input order, holding either the new id or the error text; a
// memo that fails its checks or repeats a stored one does not stop the others.
QList<FinalMemoDB::SaveOutcome> FinalMemoDB::saveFinalMemos(const QList<FinalMemo>& memos)
{
    QList<SaveOutcome> out;
    out.reserve(memos.size());
    SqliteTransaction tx(database());
    for (const FinalMemo& memo : memos) {
        SaveOutcome outcome;
        try {
            outcome.id = saveFinalMemo(memo);
        } catch (const FinalMemoError& e) {
            outcome.error = e.message();
        } catch (const SqliteError& e) {
            // A refused insert (a memo stored already) undoes only itself, and the others stay in the
            // transaction; a failure that ended the transaction (a full disk) fails them all.
            if (!database().inTransaction())
                throw;
            outcome.error = e.message();
        }
        out.append(outcome);
    }
    // The commit runs even when every memo failed, so failures reach the caller only through the
    // outcomes.
    tx.commit();
    return out;
}

// Uses the connection it is given rather than database(), and prepares a new statement on each
// call; an empty uid gives an empty list.
std::vector<FinalMemoDB::MemoDates> FinalMemoDB::memoDates(SqliteDb& db, const QString& uid)
{
    std::vector<MemoDates> out;
    const QString u = uid.trimmed();
    if (u.isEmpty())
        return out;
    SqliteStatement rows = db.prepare(QStringLiteral(
        "SELECT uid, memo_id, memo_date, created_at FROM final_memo_history WHERE uid = ? ORDER BY id DESC"));
    rows.bind(1, u);
    while (rows.step()) {
        // Typed reads: a row of four fields, not a map of them, at tens of thousands of memos.
        out.push_back({ rows.text(0), rows.text(1), columnText(rows, 2), columnText(rows, 3) });
    }
    return out;
}

// Answers nullopt both for an empty id and for a memo that is not stored.
std::optional<SavedMemo> FinalMemoDB::finalMemo(const QString& uid, const QString& memoId)
{
    const QString u = uid.trimmed();
    const QString m = memoId.trimmed();
    if (u.isEmpty() || m.isEmpty())
        return std::nullopt;
    SqliteStatement row = database().prepare(QStringLiteral("SELECT ") + kMemoColumns
                                             + QStringLiteral(" FROM final_memo_history WHERE uid = ? AND memo_id = ? "
                                                              "LIMIT 1"));
    row.bind(1, u);
    row.bind(2, m);
    if (!row.step())
        return std::nullopt;
    return memoOf(row);
}

QList<SavedMemo> FinalMemoDB::finalMemos(const QString& uid)
{
    QList<SavedMemo> out;
    const QString u = uid.trimmed();
    if (u.isEmpty())
        return out;
    SqliteStatement rows
        = database().prepare(QStringLiteral("SELECT ") + kMemoColumns
                             + QStringLiteral(" FROM final_memo_history WHERE uid = ? ORDER BY id DESC"));
    rows.bind(1, u);
    while (rows.step())
        out.append(memoOf(rows));
    return out;
}

// The same lookup as finalMemo, but answered as a map of every column by name, id included.
std::optional<QVariantMap> FinalMemoDB::getFinalMemoByMemoId(const QString& uid, const QString& memoId)
{
    const QString u = uid.trimmed();
    const QString m = memoId.trimmed();
    if (u.isEmpty() || m.isEmpty())
        return std::nullopt;
    const auto rows = database().query(
        QStringLiteral("SELECT * FROM final_memo_history WHERE uid = ? AND memo_id = ? LIMIT 1"), { u, m });
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

QList<QVariantMap> FinalMemoDB::getAllFinalMemos(const QString& uid)
{
    const QString u = uid.trimmed();
    if (u.isEmpty())
        return {};
    return database().query(QStringLiteral("SELECT * FROM final_memo_history WHERE uid = ? ORDER BY id DESC"), { u });
}

// Unlike the readers it does not refuse empty ids: an empty uid matches rows that the version 4
// copy stored with a null uid turned into empty text. Answers db.run's result for the delete.
int FinalMemoDB::deleteMemo(const QString& uid, const QString& memoId)
{
    return database().run(QStringLiteral("DELETE FROM final_memo_history WHERE uid = ? AND memo_id = ?"),
                          { uid.trimmed(), memoId.trimmed() });
}
