#include "db/memo_db.h"

#include "common/sqlite_db.h"
#include "db/counter_data_folder.h"

#include <QDir>

#include <memory>

namespace {

std::unique_ptr<SqliteDb>& memoDbHandle()
{
    static std::unique_ptr<SqliteDb> db;
    return db;
}

void createSchema(SqliteDb& db)
{
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS memo_draft ("
                           "id INTEGER PRIMARY KEY AUTOINCREMENT, memo_id TEXT, history_id TEXT, item_id TEXT, "
                           "name TEXT, company TEXT, qty INTEGER, up REAL, sfx REAL, tp REAL, bby REAL, bmp REAL, "
                           "csp REAL, sell_date DATE, created_at TEXT)"));
}

} // namespace

SqliteDb& MemoDB::database()
{
    auto& db = memoDbHandle();
    if (db)
        return *db;
    // Loads the SQLite library before the file is touched; a broken library fails here, not half-way.
    SqliteDb(QStringLiteral(":memory:")).close();

    auto fresh = std::make_unique<SqliteDb>(QDir(CounterDataFolder::ensure()).filePath(QStringLiteral("memo.db")));
    // Every sold line is written here while the cashier waits for it to show. In the default rollback journal a
    // commit creates, flushes and deletes a journal beside the file: four or five disk flushes on the window's
    // thread per line, each a stall while the disk is busy. With a write-ahead log a commit is one append to the
    // log and one flush of it. The flush stays: the server has already taken the line's stock when the line is
    // written, so a line must survive a power cut as well as the program being killed.
    try {
        fresh->exec(QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL"));
    } catch (const SqliteError&) {
        // A folder that cannot hold the log (a network share) keeps the rollback journal: slower, still correct.
    }
    const int version = fresh->userVersion();
    if (version == 0) {
        createSchema(*fresh);
    } else if (version < kSchemaVersion) {
        try {
            fresh->exec(QStringLiteral("ALTER TABLE memo_draft ADD COLUMN company TEXT"));
        } catch (const SqliteError&) {
            // The column exists already: files written by a build that added it before bumping the version.
        }
    }
    if (version < kSchemaVersion)
        fresh->setUserVersion(kSchemaVersion);
    db = std::move(fresh);
    return *db;
}

void MemoDB::close()
{
    memoDbHandle().reset();
}
