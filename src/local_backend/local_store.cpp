#include "local_backend/local_store.h"

#include "common/log_categories.h"
#include "local_backend/column_path.h"
#include "local_backend/json_text.h"
#include "local_backend/local_backend.h"
#include "local_backend/procedure_args.h"
#include "local_backend/sql_filter.h"
#include "local_backend/storage_fault.h"
#include "local_backend/value_compare.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace localbackend {

namespace {

// The single JSON table of the old layout, and the name it is renamed to once its rows have been
// moved.
const QString kLegacyRows = QStringLiteral("table_rows");
const QString kLegacyKept = QStringLiteral("table_rows_converted");

// Maps a declared type to the SQLite column type: booleans are stored as integers, and JSON and
// timestamps as text.
QString sqlType(ColumnType type)
{
    switch (type) {
    case ColumnType::Int:
    case ColumnType::Bool:
        return QStringLiteral("INTEGER");
    case ColumnType::Numeric:
        return QStringLiteral("REAL");
    case ColumnType::Text:
    case ColumnType::Json:
    case ColumnType::Timestamptz:
        return QStringLiteral("TEXT");
    }
    // Reached only by a value outside the enum, which gets the text type.
    return QStringLiteral("TEXT");
}

// A serial primary key is SQLite's own row id: 64-bit, never reused.
bool hasRowIdKey(const TableDecl& table)
{
    // A composite key, or a key column with another default, is an ordinary key and not the row
    // id.
    if (table.primaryKey.size() != 1)
        return false;
    const ColumnDecl* c = table.column(table.primaryKey.first());
    return c && c->defaultKind == ColumnDefault::Serial;
}

// Builds the value part of a duplicate-key detail, e.g. columns a and b holding 1 and "x" give "1,
// x".
QString listText(const QJsonObject& row, const QStringList& columns)
{
    QStringList values;
    for (const QString& c : columns)
        values.append(ColumnPath::asText(row.value(c)).toString());
    return values.join(QStringLiteral(", "));
}

// Each run of characters other than letters, digits and underscores becomes one underscore, e.g.
// table "t" and "search_a.b" give "t__search_a_b".
QString indexName(const TableDecl& table, const QString& what)
{
    QString name = table.name + QStringLiteral("__") + what;
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_]+"));
    name.replace(unsafe, QStringLiteral("_"));
    return name;
}

} // namespace

LocalStore::LocalStore(QObject* parent)
    : QObject(parent)
{
}

LocalStore::~LocalStore() = default;

// Order matters: nothing writes before the integrity check, the tables exist before the old rows
// are converted, and the registered steps run last, on a complete file.
void LocalStore::open(const QString& path)
{
    m_db.open(path);
    // A new connection has no open transaction, so the nesting depth and the changes held for it
    // start over.
    m_depth = 0;
    m_pending.clear();
    m_marks.clear();
    checkIntegrity();
    checkWritable();
    // WAL with NORMAL sync: a committed transaction survives the process being killed.
    m_db.exec(QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA busy_timeout=5000;"));
    // SQL functions belong to a connection, so they are registered each time one is opened, before
    // any table or index is created.
    SqlFilter::registerFunctions(m_db.handle());
    createTables();
    migrateBlobRows();
    for (const auto& step : std::as_const(m_openSteps))
        step();
}

// Runs quick_check limited to one error. An unreadable but undamaged file is reported with the
// permission advice, any other error that is not damage propagates unchanged, and damage or a
// verdict other than "ok" closes the store and throws with SQLITE_CORRUPT.
void LocalStore::checkIntegrity()
{
    // Before anything writes: a damaged file is refused as it was found, and a server that went on would answer
    // every read of a damaged page as a bad request and build new rows on top of it.
    QString problem;
    try {
        const QList<QVariantMap> rows = m_db.query(QStringLiteral("PRAGMA quick_check(1)"));
        const QString verdict
            = rows.isEmpty() ? QString() : rows.first().value(QStringLiteral("quick_check")).toString();
        if (verdict != QLatin1String("ok")) {
            // SQLite heads its list with the schema's name: the page it names is what tells.
            QStringList lines = verdict.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            lines.removeIf([](const QString& line) { return line.startsWith(QLatin1String("***")); });
            problem = lines.isEmpty() ? QStringLiteral("its check answered nothing") : lines.join(QStringLiteral("; "));
        }
    } catch (const SqliteError& e) {
        // A file that cannot be read or written (a read-only folder, say) is not damaged: it is named as it is.
        if (e.isStorageFault() && !e.isDamage())
            throw SqliteError(QStringLiteral("cannot read or write the data file %1: %2. %3")
                                  .arg(m_db.path(), e.message(), writeAdvice(m_db.path())),
                              e.code(), m_db.path());
        // Errors that are neither a storage fault nor damage are not this check's to explain.
        if (!e.isDamage())
            throw;
        problem = e.message();
    }
    // Only a file that passes reaches StorageFault::forget for its path.
    if (problem.isEmpty()) {
        StorageFault::forget(m_db.path());
        return;
    }
    // Taken before close(), since the message still needs it.
    const QString path = m_db.path();
    // Closing the last connection would copy the write-ahead log into the file: it stays beside it as it was.
    sqlite3_db_config(m_db.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    close();
    throw SqliteError(QStringLiteral("the data file %1 is damaged (%2) and was left as it is. %3")
                          .arg(path, problem, StorageFault::advice(path)),
                      SQLITE_CORRUPT, path);
}

// The hint appended to the errors of checkIntegrity and checkWritable; it names the file and its
// -wal and -shm companions.
QString LocalStore::writeAdvice(const QString& file)
{
    return QStringLiteral("Give the user this server runs as the right to write it and the folder it is in: make that "
                          "user the owner of %1 (and of its -wal and -shm files, if there), or change their "
                          "permissions to allow it writing.")
        .arg(file);
}

// Setting user_version needs the write lock, so the file's own value is written back inside a
// transaction that is never committed. On failure the store is closed before the throw, so it is
// not left half open.
void LocalStore::checkWritable()
{
    // SQLite opens a file it may not write for reading without a word, and the first sign-in would then fail.
    // A change that is rolled back at once tells, and leaves the file as it was.
    try {
        const SqliteTransaction tx(m_db);
        const int version = m_db.scalar(QStringLiteral("PRAGMA user_version")).toInt();
        m_db.exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
    } catch (const SqliteError& e) {
        const QString path = m_db.path();
        close();
        throw SqliteError(
            QStringLiteral("cannot write the data file %1 (%2). %3").arg(path, e.message(), writeAdvice(path)),
            e.code(), path);
    }
}

// Opens an existing file for reading only: no integrity check, no tables, no conversion, and
// query_only makes SQLite refuse any write on this connection.
void LocalStore::openReader(const QString& path)
{
    // Checked first, so a missing file is reported rather than opened.
    if (!QFileInfo::exists(path))
        throw SqliteError(QStringLiteral("cannot read %1: no such file").arg(path));
    m_db.open(path);
    m_depth = 0;
    m_pending.clear();
    m_marks.clear();
    m_db.exec(QStringLiteral("PRAGMA query_only=1; PRAGMA busy_timeout=5000;"));
    SqlFilter::registerFunctions(m_db.handle());
}

// Cached statements belong to the connection, so they are dropped before it closes; the
// transaction state is reset to match.
void LocalStore::close()
{
    m_statements.clear();
    m_db.close();
    m_pending.clear();
    m_marks.clear();
    m_depth = 0;
}

// Every statement here is IF NOT EXISTS or guarded by a column check, so this runs on each open
// and only adds what the file lacks.
void LocalStore::createTables()
{
    for (const TableDecl& t : TableSchema::tables()) {
        const bool rowIdKey = hasRowIdKey(t);
        QStringList parts;
        for (const ColumnDecl& c : t.columns) {
            QString def = SqlFilter::quoted(c.name) + QLatin1Char(' ') + sqlType(c.type);
            // A serial key becomes SQLite's INTEGER PRIMARY KEY, an alias of the row id, and
            // AUTOINCREMENT keeps deleted ids from being handed out again. Other key columns need
            // NOT NULL spelled out, because SQLite accepts null in a primary key that is not an
            // integer row id.
            if (rowIdKey && c.name == t.primaryKey.first())
                def += QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
            else if (t.primaryKey.contains(c.name))
                def += QStringLiteral(" NOT NULL");
            parts.append(def);
        }
        const auto quotedList = [](const QStringList& cols) {
            QStringList q;
            for (const QString& c : cols)
                q.append(SqlFilter::quoted(c));
            return q.join(QStringLiteral(", "));
        };
        // A composite or non-serial key is declared as a table constraint instead.
        if (!rowIdKey && !t.primaryKey.isEmpty())
            parts.append(QStringLiteral("PRIMARY KEY (%1)").arg(quotedList(t.primaryKey)));
        for (const QStringList& u : t.uniques)
            parts.append(QStringLiteral("UNIQUE (%1)").arg(quotedList(u)));
        m_db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)")
                      .arg(SqlFilter::quoted(t.name), parts.join(QStringLiteral(", "))));

        // Columns declared since the file was made; existing rows get the declared default.
        for (const ColumnDecl& c : t.columns) {
            // ADD COLUMN leaves every existing row null; the UPDATE below then writes the declared
            // value, or the current time for a Now default, into all of them. Serial, Uuid and
            // None defaults leave the new column null.
            if (m_db.columnExists(t.name, c.name))
                continue;
            m_db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                          .arg(SqlFilter::quoted(t.name), SqlFilter::quoted(c.name), sqlType(c.type)));
            QJsonValue fill;
            if (c.defaultKind == ColumnDefault::Value)
                fill = c.defaultValue;
            else if (c.defaultKind == ColumnDefault::Now)
                fill = ValueCompare::timestampText(QDateTime::currentDateTimeUtc());
            if (!fill.isNull() && !fill.isUndefined())
                m_db.run(
                    QStringLiteral("UPDATE %1 SET %2 = ?").arg(SqlFilter::quoted(t.name), SqlFilter::quoted(c.name)),
                    { SqlFilter::stored(c, fill) });
        }

        // An owned table gets an index on its owner column unless the key or a unique constraint
        // already starts with that column, since SQLite can use an index through its first column.
        if (t.isOwned()) {
            bool covered = (!t.primaryKey.isEmpty() && t.primaryKey.first() == t.ownerColumn && !rowIdKey);
            for (const QStringList& u : t.uniques)
                covered = covered || u.first() == t.ownerColumn;
            if (!covered) {
                m_db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                              .arg(SqlFilter::quoted(indexName(t, QStringLiteral("owner"))), SqlFilter::quoted(t.name),
                                   SqlFilter::quoted(t.ownerColumn)));
            }
        }
        // The owner column leads the index on an owned table, so an owner-restricted search can be
        // answered from the index alone.
        for (const QString& searched : t.prefixSearched) {
            const ColumnPath path = ColumnPath::parse(searched, t);
            QString terms = SqlFilter::prefixIndexExpression(path);
            if (t.isOwned())
                terms = SqlFilter::quoted(t.ownerColumn) + QStringLiteral(", ") + terms;
            m_db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                          .arg(SqlFilter::quoted(indexName(t, QStringLiteral("search_") + searched)),
                               SqlFilter::quoted(t.name), terms));
        }
        // Pattern indexes hold the owner, the other key columns, then the path's pattern
        // expression; read() names such an index with INDEXED BY when a LIKE or ILIKE filter uses
        // the path.
        for (const QString& scanned : t.patternScanned) {
            const ColumnPath path = ColumnPath::parse(scanned, t);
            QStringList terms;
            if (t.isOwned())
                terms.append(SqlFilter::quoted(t.ownerColumn));
            for (const QString& key : t.primaryKey)
                if (key != t.ownerColumn)
                    terms.append(SqlFilter::quoted(key));
            terms.append(SqlFilter::patternIndexExpression(path));
            m_db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                          .arg(SqlFilter::quoted(indexName(t, QStringLiteral("scan_") + scanned)),
                               SqlFilter::quoted(t.name), terms.join(QStringLiteral(", "))));
        }
        // A declared column may end in " DESC" (five characters): the name is quoted without it
        // and the suffix kept. The index name uses the raw text, so {"owner", "created_at DESC"}
        // on table t gives "t__owner_created_at_DESC".
        for (const QStringList& columns : t.indexes) {
            QStringList terms;
            for (const QString& column : columns) {
                const bool descending = column.endsWith(QLatin1String(" DESC"));
                terms.append(descending ? SqlFilter::quoted(column.chopped(5)) + QStringLiteral(" DESC")
                                        : SqlFilter::quoted(column));
            }
            m_db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                          .arg(SqlFilter::quoted(indexName(t, columns.join(QLatin1Char('_')))),
                               SqlFilter::quoted(t.name), terms.join(QStringLiteral(", "))));
        }
    }
}

// m_silent makes announce drop the converted rows, and the scope guard turns announcements back on
// however the block ends. Any failure unwinds the transaction before the catch, which rolls back
// the inserts and the rename, so the old table stays and the conversion runs again on the next
// open.
void LocalStore::migrateBlobRows()
{
    // The earlier layout kept every row as JSON in one table; its rows move into the typed tables
    // once, in one transaction, and the old table is kept renamed beside them.
    if (!m_db.tableExists(kLegacyRows))
        return;
    const QString folder = QFileInfo(m_db.path()).absolutePath();
    int skipped = 0;
    try {
        m_silent = true; // nobody listens yet
        const auto loud = qScopeGuard([this] { m_silent = false; });
        Transaction tx(*this);
        // Rows are read in the order they were first stored, so inserts into serial tables keep
        // that order.
        SqliteStatement st = m_db.prepare(QStringLiteral("SELECT rid, tbl, body FROM table_rows ORDER BY rid"));
        while (st.step()) {
            const TableDecl* decl = TableSchema::find(st.value(1).toString());
            if (!decl) {
                ++skipped; // a table no longer served stays in the kept copy
                continue;
            }
            // A body that is not a JSON object reads as empty, so all of its columns become null.
            const QJsonObject body = QJsonDocument::fromJson(st.value(2).toString().toUtf8()).object();
            QJsonObject row;
            for (const ColumnDecl& c : decl->columns)
                row.insert(c.name, body.contains(c.name) ? coerce(*decl, c, body.value(c.name)) : QJsonValue());
            for (const QString& k : decl->primaryKey) {
                if (row.value(k).isNull() && !hasRowIdKey(*decl))
                    throw Fault(400,
                                QStringLiteral("row %1 of %2 has no %3").arg(st.value(0).toString(), decl->name, k));
            }
            // A missing serial key is left out so that the table assigns a fresh one.
            if (hasRowIdKey(*decl) && row.value(decl->primaryKey.first()).isNull())
                row.remove(decl->primaryKey.first());
            insertOne(*decl, row);
        }
        // Renamed in the same transaction as the inserts, so the rows can never be converted
        // twice.
        m_db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2")
                      .arg(SqlFilter::quoted(kLegacyRows), SqlFilter::quoted(kLegacyKept)));
        tx.commit();
    } catch (const Fault& f) {
        throw SqliteError(QStringLiteral("cannot convert the data folder %1 to the table layout (%2); it is left "
                                         "as it was")
                              .arg(folder, f.message));
    } catch (const SqliteError& e) {
        throw SqliteError(QStringLiteral("cannot convert the data folder %1 to the table layout (%2); it is left "
                                         "as it was")
                              .arg(folder, e.message()));
    }
    // Rows of unknown tables are not an error; they are only counted and logged.
    if (skipped)
        qCWarning(lcLocalBackend).noquote()
            << "local backend: kept" << skipped << "rows of tables no longer served in" << kLegacyKept;
}

// --- transactions ---

void LocalStore::begin()
{
    // The outermost level takes the write lock at once with BEGIN IMMEDIATE. Inner levels become
    // savepoints named by depth (sp1, sp2, ...), which finish() releases or rolls back by the same
    // number.
    if (m_depth == 0)
        m_db.exec(QStringLiteral("BEGIN IMMEDIATE"));
    else
        m_db.exec(QStringLiteral("SAVEPOINT sp%1").arg(m_depth));
    // Remembers how many changes were held when this level began, so a rollback can drop exactly
    // the changes made inside it.
    m_marks.append(m_pending.size());
    ++m_depth;
}

// Registered triggers and open steps are kept across close() and open().
void LocalStore::addCommitTrigger(const QStringList& tables, CommitTrigger trigger)
{
    m_triggers.append({ tables, std::move(trigger) });
}

void LocalStore::addOpenStep(std::function<void()> step)
{
    m_openSteps.append(std::move(step));
}

void LocalStore::addRowChangeTrigger(const QString& table, RowChangeTrigger trigger)
{
    m_rowTriggers.append({ table, std::move(trigger) });
}

// True when a row trigger names the table, or a commit trigger's table list contains it.
bool LocalStore::hasCommitTrigger(const QString& table) const
{
    if (std::any_of(m_rowTriggers.begin(), m_rowTriggers.end(), [&table](const auto& t) { return t.first == table; }))
        return true;
    return std::any_of(m_triggers.begin(), m_triggers.end(),
                       [&table](const auto& t) { return t.first.contains(table); });
}

// Runs inside the still-open outermost transaction, so what a trigger writes is committed with the
// changes that caused it. Each commit trigger gets its tables' changes in the order they were
// made; each row trigger is called once per change to its table, with the new and old records.
void LocalStore::runCommitTriggers()
{
    // The changes the transaction made before the triggers: what a trigger writes does not run triggers again.
    const QList<Change> changes = m_pending;
    for (const auto& [tables, trigger] : std::as_const(m_triggers)) {
        QList<RowChange> watched;
        for (const Change& ch : changes) {
            if (tables.contains(ch.table))
                watched.append(ch);
        }
        if (!watched.isEmpty())
            trigger(watched);
    }
    for (const auto& [table, trigger] : std::as_const(m_rowTriggers)) {
        for (const Change& ch : changes) {
            if (ch.table == table)
                trigger(ch.record, ch.oldRecord);
        }
    }
}

void LocalStore::finish(bool commit)
{
    // level is the depth this call returns to, e.g. finishing a single transaction gives 0 and
    // means COMMIT or ROLLBACK.
    const int level = m_depth - 1;
    // Triggers run only for the outermost commit and before it; if one throws, m_depth is still
    // unchanged, so the Transaction's destructor rolls the whole transaction back.
    if (commit && level == 0 && (!m_triggers.isEmpty() || !m_rowTriggers.isEmpty()))
        runCommitTriggers(); // a throw leaves the transaction open for its rollback
    if (commit) {
        m_db.exec(level == 0 ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE sp%1").arg(level));
        m_depth = level;
        m_marks.removeLast();
        // Held changes are emitted only once nothing remains open; an inner release keeps them in
        // m_pending, where an outer rollback can still drop them.
        if (m_depth == 0) {
            // Only now may anyone hear of the changes.
            const QList<Change> changes = std::exchange(m_pending, {});
            for (const Change& ch : changes)
                emit rowChanged(ch.table, ch.type, ch.record, ch.oldRecord);
        }
        return;
    }
    m_depth = level;
    // Drops the changes made at this level and any inner one, e.g. with 3 changes held at begin
    // and 2 more added since, m_pending shrinks back to 3.
    const qsizetype mark = m_marks.takeLast();
    m_pending.resize(mark);
    // ROLLBACK TO keeps the savepoint open, so it is released afterwards to pop the level.
    if (level == 0)
        m_db.exec(QStringLiteral("ROLLBACK"));
    else
        m_db.exec(QStringLiteral("ROLLBACK TO sp%1; RELEASE sp%1").arg(level));
}

// Begins a level on construction; unless commit() is called first, the destructor rolls that level
// back.
LocalStore::Transaction::Transaction(LocalStore& store)
    : m_store(store)
{
    m_store.begin();
}

LocalStore::Transaction::~Transaction()
{
    if (m_done)
        return;
    // A destructor may run during unwinding, so a failed rollback is logged and not thrown.
    try {
        m_store.finish(false);
    } catch (const SqliteError& e) {
        qCWarning(lcLocalBackend).noquote() << "local backend: rollback failed:" << e.message();
    }
}

// m_done is set only after finish succeeds, so a failed commit is still rolled back by the
// destructor.
void LocalStore::Transaction::commit()
{
    m_store.finish(true);
    m_done = true;
}

// Outside a transaction a change is emitted at once; inside one it waits for the outermost commit.
// While m_silent is set it is dropped.
void LocalStore::announce(const QString& table, const QString& type, const QJsonObject& record, const QJsonObject& old)
{
    if (m_silent)
        return;
    const Change change { table, type, record, old };
    if (m_depth > 0)
        m_pending.append(change);
    else
        emit rowChanged(table, type, record, old);
}

// --- rights ---

const TableDecl& LocalStore::table(const QString& name) const
{
    // An unknown table is answered as the REST layer answers it: 404 with code PGRST205.
    const TableDecl* decl = TableSchema::find(name);
    if (!decl) {
        throw Fault(404, QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(name),
                    QStringLiteral("PGRST205"));
    }
    return *decl;
}

// Always throws. newRow picks the row-level security wording used when a written row fails the
// policy; any other refusal is a plain permission error.
void LocalStore::refuse(const TableDecl& table, const Caller& caller, bool newRow) const
{
    // As the hosted REST layer answers: 401 without a user, 403 with one.
    const int status = caller.isUser() ? 403 : 401;
    if (newRow)
        throw Fault(status,
                    QStringLiteral("new row violates row-level security policy for table \"%1\"").arg(table.name),
                    QStringLiteral("42501"));
    throw Fault(status, QStringLiteral("permission denied for table %1").arg(table.name), QStringLiteral("42501"));
}

// Returns an SQL condition that limits a statement to the rows the caller may reach: "1" for all
// rows, the owner column compared to a bound uid, or "0" for none. The uid is appended to binds,
// so the condition must come first in the WHERE clause, before the filter's placeholders, as every
// caller here puts it.
QString LocalStore::rowCondition(const TableDecl& table, const Caller& caller, Right right, QVariantList& binds) const
{
    if (caller.isService())
        return QStringLiteral("1");
    const TablePolicy p = table.effectivePolicy();
    // Read is covered by any access, Insert by ReadInsert or ReadWrite, Write only by ReadWrite.
    const auto covers = [right](Access a) {
        switch (right) {
        case Right::Read:
            return a != Access::None;
        case Right::Insert:
            return a == Access::ReadInsert || a == Access::ReadWrite;
        case Right::Write:
            break;
        }
        return a == Access::ReadWrite;
    };
    if (!caller.isUser()) {
        if (covers(p.anon))
            return QStringLiteral("1");
    } else {
        if (covers(p.authenticated))
            return QStringLiteral("1");
        // e.g. a signed-in user writing to a table whose authenticated access is None and owner
        // access is ReadWrite gets "owner_column = ?", bound to their uid.
        if (table.isOwned() && covers(p.owner)) {
            binds.append(caller.uid);
            return SqlFilter::quoted(table.ownerColumn) + QStringLiteral(" = ?");
        }
    }
    // Reading a table one may not read finds nothing, as row-level security does; a table kept for
    // the server alone, and any write without the right, is refused.
    if (right == Right::Read && !p.isServerOnly())
        return QStringLiteral("0");
    // refuse() always throws, so no value is needed after it.
    refuse(table, caller, false);
}

// The same read rule as rowCondition, checked against one row already in hand.
bool LocalStore::mayRead(const TableDecl& table, const Caller& caller, const QJsonObject& row) const
{
    if (caller.isService())
        return true;
    const TablePolicy p = table.effectivePolicy();
    if (!caller.isUser())
        return p.anon != Access::None;
    if (p.authenticated != Access::None)
        return true;
    return table.isOwned() && p.owner != Access::None && row.value(table.ownerColumn).toString() == caller.uid;
}

// Anonymous callers need ReadWrite for everyone; a user needs it as authenticated, or as owner of
// this row.
bool LocalStore::mayWrite(const TableDecl& table, const Caller& caller, const QJsonObject& row) const
{
    if (caller.isService())
        return true;
    const TablePolicy p = table.effectivePolicy();
    if (!caller.isUser())
        return p.anon == Access::ReadWrite;
    if (p.authenticated == Access::ReadWrite)
        return true;
    return table.isOwned() && p.owner == Access::ReadWrite && row.value(table.ownerColumn).toString() == caller.uid;
}

// A write right includes insertion; otherwise ReadInsert at the caller's level, or as owner of the
// new row, allows adding but not changing rows.
bool LocalStore::mayInsert(const TableDecl& table, const Caller& caller, const QJsonObject& row) const
{
    if (mayWrite(table, caller, row))
        return true;
    const TablePolicy p = table.effectivePolicy();
    if (!caller.isUser())
        return p.anon == Access::ReadInsert;
    if (p.authenticated == Access::ReadInsert)
        return true;
    return table.isOwned() && p.owner == Access::ReadInsert && row.value(table.ownerColumn).toString() == caller.uid;
}

// --- values ---

void LocalStore::checkColumns(const TableDecl& table, const QJsonObject& values, const Caller& caller,
                              bool update) const
{
    // Checks only the keys given: an unknown column is refused with PGRST204, and a serial column
    // is refused to anyone but the service, with the insert or the update wording.
    for (auto it = values.begin(); it != values.end(); ++it) {
        const ColumnDecl* c = table.column(it.key());
        if (!c) {
            throw Fault(
                400,
                QStringLiteral("Could not find the '%1' column of '%2' in the schema cache").arg(it.key(), table.name),
                QStringLiteral("PGRST204"));
        }
        // Generated ids are the server's: a client may neither choose nor change them.
        if (c->defaultKind == ColumnDefault::Serial && !caller.isService()) {
            if (update)
                throw Fault(
                    400, QStringLiteral("column \"%1\" can only be updated to DEFAULT").arg(c->name),
                    QStringLiteral("428C9"),
                    QStringLiteral("Column \"%1\" is an identity column defined as GENERATED ALWAYS.").arg(c->name));
            throw Fault(400, QStringLiteral("cannot insert a non-DEFAULT value into column \"%1\"").arg(c->name),
                        QStringLiteral("428C9"),
                        QStringLiteral("Column \"%1\" is an identity column defined as GENERATED ALWAYS.").arg(c->name),
                        QStringLiteral("Use OVERRIDING SYSTEM VALUE to override."));
        }
    }
}

// Converts a client's JSON value into what a column of this type holds, throwing a 400 Fault with
// a SQL state code when it cannot. Null and undefined stay null for every type.
QJsonValue LocalStore::coerce(const TableDecl& table, const ColumnDecl& column, const QJsonValue& value) const
{
    Q_UNUSED(table)
    if (value.isNull() || value.isUndefined())
        return QJsonValue::Null;
    const QString shown = ColumnPath::asText(value).toString();
    const auto invalid = [&](const QString& typeName) {
        return Fault(400, QStringLiteral("invalid input syntax for type %1: \"%2\"").arg(typeName, shown),
                     QStringLiteral("22P02"));
    };
    switch (column.type) {
    case ColumnType::Text:
        return shown;
    // A JSON number is accepted when it is whole and fits in qint64, a string when its trimmed
    // text parses as one, e.g. " 42 " gives 42. Anything else is invalid syntax if it is not a
    // whole number, e.g. 1.5, and out of range if it is whole but did not fit.
    case ColumnType::Int: {
        constexpr qint64 kNotInteger = std::numeric_limits<qint64>::min();
        if (value.isDouble()) {
            const qint64 i = value.toInteger(kNotInteger);
            if (i != kNotInteger)
                return i;
        } else if (value.isString()) {
            bool ok = false;
            const qint64 i = value.toString().trimmed().toLongLong(&ok);
            if (ok)
                return i;
        }
        const auto n = ValueCompare::number(value);
        if (!n || std::trunc(*n) != *n)
            throw invalid(QStringLiteral("bigint"));
        throw Fault(400, QStringLiteral("value \"%1\" is out of range for type bigint").arg(shown),
                    QStringLiteral("22003"));
    }
    case ColumnType::Numeric: {
        const auto n = ValueCompare::number(value);
        // A string that Qt reads as a non-zero double but ValueCompare::number refused is reported
        // as overflow; any other non-number is invalid syntax.
        if (!n) {
            if (value.isString() && value.toString().trimmed().toDouble() != 0)
                throw Fault(400, QStringLiteral("numeric field overflow"), QStringLiteral("22003"));
            throw invalid(QStringLiteral("numeric"));
        }
        // A sum that ran past what a double holds must fail the write, not be stored as a value
        // that reads back as null.
        if (!std::isfinite(*n))
            throw Fault(400, QStringLiteral("numeric field overflow"), QStringLiteral("22003"));
        // A procedure's due, total or counter that its step would carry past the bound its parameters have fails
        // the whole step, as a numeric column of that size would.
        if (m_figureBound > 0 && std::abs(*n) >= kLargestShopAmount)
            throw numericOverflow(column.name);
        return *n;
    }
    // A JSON boolean is kept; anything else is read from its text form by ValueCompare::boolean.
    case ColumnType::Bool: {
        if (value.isBool())
            return value;
        const auto b = ValueCompare::boolean(shown);
        if (!b)
            throw invalid(QStringLiteral("boolean"));
        return *b;
    }
    case ColumnType::Json:
        return value;
    // Only strings can be timestamps; they are stored in the single text form timestampText
    // writes.
    case ColumnType::Timestamptz: {
        const auto t = value.isString() ? ValueCompare::timestamp(value.toString()) : std::nullopt;
        if (!t)
            throw invalid(QStringLiteral("timestamp with time zone"));
        return ValueCompare::timestampText(*t);
    }
    }
    return value;
}

// Returns the full row an insert stores: given values coerced, every other column filled from its
// default, and a missing serial key left out for the table to assign. Throws if any key column
// ends up null.
QJsonObject LocalStore::completeRow(const TableDecl& table, const QJsonObject& values, const Caller& caller) const
{
    checkColumns(table, values, caller, false);
    QJsonObject row;
    for (const ColumnDecl& c : table.columns) {
        if (values.contains(c.name)) {
            row.insert(c.name, coerce(table, c, values.value(c.name)));
            continue;
        }
        switch (c.defaultKind) {
        case ColumnDefault::None:
            row.insert(c.name, QJsonValue::Null);
            break;
        case ColumnDefault::Uuid:
            row.insert(c.name, QUuid::createUuid().toString(QUuid::WithoutBraces));
            break;
        case ColumnDefault::Serial:
            break; // the table assigns it
        case ColumnDefault::Now:
            row.insert(c.name, ValueCompare::timestampText(QDateTime::currentDateTimeUtc()));
            break;
        case ColumnDefault::Value:
            row.insert(c.name, c.defaultValue);
            break;
        }
    }
    // The owner column defaults to the signed-in account, as a column default of auth.uid() would.
    if (table.isOwned() && caller.isUser() && row.value(table.ownerColumn).isNull())
        row.insert(table.ownerColumn, caller.uid);
    for (const QString& k : table.primaryKey) {
        const ColumnDecl* c = table.column(k);
        // A serial key absent from the row is assigned by the table and is not a null key.
        if (c && c->defaultKind == ColumnDefault::Serial && !row.contains(k))
            continue;
        if (row.value(k).isNull()) {
            throw Fault(400,
                        QStringLiteral("null value in column \"%1\" of relation \"%2\" violates not-null constraint")
                            .arg(k, table.name),
                        QStringLiteral("23502"));
        }
    }
    return row;
}

// Stamps every column marked touchedOnUpdate with the current UTC time, unless the caller gave
// that column a value.
void LocalStore::touch(const TableDecl& table, const QJsonObject& given, QJsonObject& row) const
{
    for (const ColumnDecl& c : table.columns) {
        if (c.touchedOnUpdate && !given.contains(c.name))
            row.insert(c.name, ValueCompare::timestampText(QDateTime::currentDateTimeUtc()));
    }
}

// --- statements ---

SqliteStatement& LocalStore::statement(const QString& sql) const
{
    // Statements are cached by their SQL text. When the cache holds 256 it is emptied as a whole,
    // so a returned reference stays valid only until a later call prepares new SQL.
    auto it = m_statements.find(sql);
    if (it == m_statements.end()) {
        // Filters make many shapes of SQL; the cache keeps the recent ones only.
        if (m_statements.size() >= 256)
            m_statements.clear();
        it = m_statements.insert(sql, std::make_shared<SqliteStatement>(m_db.prepare(sql)));
    }
    // A cached statement may have been stepped before, so it is rewound before it is handed out.
    it.value()->reset();
    return *it.value();
}

// The row id comes first, so rowFrom reads the declared columns from index 1 on.
QString LocalStore::columnList(const TableDecl& table) const
{
    QStringList cols { QStringLiteral("rowid") };
    for (const ColumnDecl& c : table.columns)
        cols.append(SqlFilter::quoted(c.name));
    return cols.join(QStringLiteral(", "));
}

// Reads use a column's readSql expression where one is declared; writes return the plain columns
// through columnList.
QString LocalStore::readColumnList(const TableDecl& table) const
{
    QStringList cols { QStringLiteral("rowid") };
    for (const ColumnDecl& c : table.columns)
        cols.append(c.readSql.isEmpty() ? SqlFilter::quoted(c.name) : c.readSql);
    return cols.join(QStringLiteral(", "));
}

// Reads the declared columns in order, starting at result index first.
QJsonObject LocalStore::rowFrom(const TableDecl& table, SqliteStatement& st, int first) const
{
    QJsonObject row;
    for (qsizetype i = 0; i < table.columns.size(); ++i) {
        const ColumnDecl& c = table.columns.at(i);
        row.insert(c.name, SqlFilter::json(c, st.value(first + int(i))));
    }
    return row;
}

// Returns each matching row with its row id, in row id order; updates, deletes and conflict checks
// then address each row by that id.
QList<QPair<qint64, QJsonObject>> LocalStore::matching(const TableDecl& table, const QString& where,
                                                       const QVariantList& binds) const
{
    QList<QPair<qint64, QJsonObject>> out;
    SqliteStatement& st = statement(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY rowid")
                                        .arg(columnList(table), SqlFilter::quoted(table.name), where));
    st.bindAll(binds);
    while (st.step())
        out.append({ st.value(0).toLongLong(), rowFrom(table, st, 1) });
    return out;
}

QList<QJsonObject> LocalStore::query(const TableDecl& table, const QString& where, const QVariantList& binds,
                                     const QString& tail, const QVariantList& tailBinds, const QString& indexedBy) const
{
    QList<QJsonObject> out;
    const QString from = indexedBy.isEmpty()
        ? SqlFilter::quoted(table.name)
        : QStringLiteral("%1 INDEXED BY %2").arg(SqlFilter::quoted(table.name), SqlFilter::quoted(indexedBy));
    // Without a tail, rows come in row id order. binds fill the WHERE placeholders and tailBinds
    // the ones after them, in that order.
    SqliteStatement& st = statement(
        QStringLiteral("SELECT %1 FROM %2 WHERE %3 %4")
            .arg(readColumnList(table), from, where, tail.isEmpty() ? QStringLiteral("ORDER BY rowid") : tail));
    st.bindAll(binds + tailBinds);
    while (st.step())
        out.append(rowFrom(table, st, 1));
    return out;
}

// Always throws: storage faults become StorageFault's answer, and constraint messages are turned
// into the REST layer's errors. e.g. "UNIQUE constraint failed: t.a, t.b" gives columns a and b, a
// 409 with code 23505, and the detail "Key (a, b)=(...) already exists." taken from row.
void LocalStore::rethrow(const TableDecl& table, const SqliteError& error, const QJsonObject& row) const
{
    if (error.isStorageFault())
        throw StorageFault::answer(error);
    const QString message = error.message();
    static const QRegularExpression unique(QStringLiteral("UNIQUE constraint failed: (.*)$"));
    static const QRegularExpression notNull(QStringLiteral("NOT NULL constraint failed: [^.]+\\.(\\S+)"));
    if (const auto m = unique.match(message); m.hasMatch()) {
        QStringList cols;
        for (const QString& qualified : m.captured(1).split(QStringLiteral(", ")))
            cols.append(qualified.section(QLatin1Char('.'), 1));
        throw Fault(
            409, QStringLiteral("duplicate key value violates unique constraint \"%1\"").arg(table.uniqueName(cols)),
            QStringLiteral("23505"),
            QStringLiteral("Key (%1)=(%2) already exists.").arg(cols.join(QStringLiteral(", ")), listText(row, cols)));
    }
    if (const auto m = notNull.match(message); m.hasMatch()) {
        throw Fault(400,
                    QStringLiteral("null value in column \"%1\" of relation \"%2\" violates not-null constraint")
                        .arg(m.captured(1), table.name),
                    QStringLiteral("23502"));
    }
    // SQLite's own limits on statement size or depth mean the request was too large, not that the
    // server failed.
    if (message.contains(QLatin1String("too many SQL variables")) || message.contains(QLatin1String("too large"))
        || message.contains(QLatin1String("stack overflow"))) {
        throw Fault(400, QStringLiteral("the request is too complex: %1").arg(message), QStringLiteral("54001"));
    }
    throw Fault(500, QStringLiteral("could not store the change: %1").arg(message), QStringLiteral("XX000"));
}

QJsonObject LocalStore::insertOne(const TableDecl& table, const QJsonObject& row)
{
    // Only the columns present in the row are written, so an omitted serial key or any other
    // missing column takes the table's default.
    QStringList cols;
    QStringList marks;
    QVariantList binds;
    for (const ColumnDecl& c : table.columns) {
        if (!row.contains(c.name))
            continue;
        cols.append(SqlFilter::quoted(c.name));
        marks.append(QStringLiteral("?"));
        binds.append(SqlFilter::stored(c, row.value(c.name)));
    }
    // A row with no columns at all still inserts, with DEFAULT VALUES.
    const QString sql = cols.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES RETURNING %2")
                                             .arg(SqlFilter::quoted(table.name), columnList(table))
                                       : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
                                             .arg(SqlFilter::quoted(table.name), cols.join(QStringLiteral(", ")),
                                                  marks.join(QStringLiteral(", ")), columnList(table));
    QJsonObject stored;
    try {
        SqliteStatement& st = statement(sql);
        st.bindAll(binds);
        // RETURNING gives the stored row, including an assigned serial key; the statement is then
        // stepped to its end so the write completes.
        if (st.step())
            stored = rowFrom(table, st, 1);
        while (st.step()) { }
    } catch (const SqliteError& e) {
        rethrow(table, e, row);
    }
    // Announced here; updateOne leaves announcing to its callers, which know the old record.
    announce(table.name, QStringLiteral("INSERT"), stored, {});
    return stored;
}

// Every key of values must be a declared column, as the callers ensure before calling. The row id
// is bound last, after the SET placeholders, to match the WHERE clause.
QJsonObject LocalStore::updateOne(const TableDecl& table, qint64 rowid, const QJsonObject& values)
{
    QStringList sets;
    QVariantList binds;
    for (auto it = values.begin(); it != values.end(); ++it) {
        const ColumnDecl* c = table.column(it.key());
        sets.append(SqlFilter::quoted(c->name) + QStringLiteral(" = ?"));
        binds.append(SqlFilter::stored(*c, it.value()));
    }
    binds.append(rowid);
    QJsonObject stored;
    try {
        SqliteStatement& st
            = statement(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ? RETURNING %3")
                            .arg(SqlFilter::quoted(table.name), sets.join(QStringLiteral(", ")), columnList(table)));
        st.bindAll(binds);
        if (st.step())
            stored = rowFrom(table, st, 1);
        while (st.step()) { }
    } catch (const SqliteError& e) {
        rethrow(table, e, values);
    }
    return stored;
}

// --- requests ---

LocalStore::Page LocalStore::read(const TableDecl& table, const Caller& caller, const RowFilter& filter,
                                  const RowOrder& order, qint64 offset, qint64 limit, bool countTotal,
                                  const QList<QPair<QString, int>>* jsonColumns)
{
    // The rights condition is built first, so its bind comes before the filter's.
    QVariantList binds;
    const QString rights = rowCondition(table, caller, Right::Read, binds);
    bool prefixIndexed = false;
    const QString where
        = rights + QStringLiteral(" AND (") + SqlFilter::where(filter, table, binds, &prefixIndexed) + QLatin1Char(')');
    QVariantList tailBinds;
    // Rows come oldest first unless asked otherwise; a prefix search without an order comes in the
    // order of its index, so that SQLite can stop at the limit instead of sorting every match.
    const QString orderBy = order.isEmpty() && prefixIndexed
        ? QString()
        : QStringLiteral("ORDER BY ") + SqlFilter::orderBy(order, table, tailBinds);
    const QString tail = orderBy + QStringLiteral(" LIMIT ? OFFSET ?");
    // A pattern on a pattern-scanned path is matched against its index's short values, and only the matching rows
    // are read whole. SQLite's planner would walk the key's index for the order and read every row's JSON instead,
    // so it is told which index to use.
    QString indexedBy;
    // Only the first non-negated LIKE or ILIKE on a pattern-scanned path chooses an index, and
    // never when a prefix index already serves the search.
    if (!prefixIndexed) {
        for (const RowFilter::Node& n : filter.nodes()) {
            if (n.kind == RowFilter::Node::Kind::Condition && !n.negate
                && (n.op == RowFilter::Op::Like || n.op == RowFilter::Op::Ilike) && n.path
                && table.patternScanned.contains(n.path->canonicalText())) {
                indexedBy = indexName(table, QStringLiteral("scan_") + n.path->canonicalText());
                break;
            }
        }
    }
    const QString from = indexedBy.isEmpty()
        ? SqlFilter::quoted(table.name)
        : QStringLiteral("%1 INDEXED BY %2").arg(SqlFilter::quoted(table.name), SqlFilter::quoted(indexedBy));
    // A negative limit becomes -1, which SQLite reads as no limit.
    tailBinds << QVariant::fromValue<qlonglong>(limit < 0 ? -1 : limit) << QVariant::fromValue<qlonglong>(offset);
    Page page;
    try {
        // With jsonColumns, the page is written as JSON text directly: each pair names an output
        // key and a column index, and the value is read at that index plus one, past the row id.
        // e.g. {("id", 0), ("name", 2)} gives [{"id":...,"name":...}, ...].
        if (jsonColumns) {
            SqliteStatement& st = statement(
                QStringLiteral("SELECT %1 FROM %2 WHERE %3 %4").arg(readColumnList(table), from, where, tail));
            st.bindAll(binds + tailBinds);
            QList<QByteArray> keys;
            for (const auto& [key, column] : *jsonColumns) {
                // Each key is encoded once, with its colon, and reused for every row.
                QByteArray k;
                JsonText::appendString(k, key);
                keys.append(k + ':');
            }
            page.json += '[';
            while (st.step()) {
                if (page.jsonRows++ > 0)
                    page.json += ',';
                page.json += '{';
                for (qsizetype i = 0; i < jsonColumns->size(); ++i) {
                    const int column = jsonColumns->at(i).second;
                    if (i > 0)
                        page.json += ',';
                    page.json += keys.at(i);
                    JsonText::appendValue(page.json, SqlFilter::json(table.columns.at(column), st.value(1 + column)));
                }
                page.json += '}';
            }
            page.json += ']';
        } else {
            page.rows = query(table, where, binds, tail, tailBinds, indexedBy);
        }
        // The count uses the same WHERE clause and binds, without ORDER BY, LIMIT or OFFSET.
        if (countTotal) {
            SqliteStatement& st = statement(
                QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(SqlFilter::quoted(table.name), where));
            st.bindAll(binds);
            page.total = st.step() ? st.value(0).toLongLong() : 0;
            // A statement left on its row keeps its read open, and a reader's next request would see that old state.
            st.reset();
        }
    } catch (const SqliteError& e) {
        if (e.isStorageFault())
            throw StorageFault::answer(e);
        // A filter SQLite cannot run (too many terms, say) is the request's fault, not the server's.
        throw Fault(400, QStringLiteral("the filter is too complex: %1").arg(e.message()), QStringLiteral("54001"));
    }
    return page;
}

// Returns the stored rows in input order; ignored conflicts leave no entry. Callers other than the
// service need the insert right and may send at most kMaxRowsPerWrite rows.
QList<QJsonObject> LocalStore::insert(const QString& tableName, const QList<QJsonObject>& input, const Caller& caller,
                                      OnConflict onConflict, const QStringList& conflictColumns)
{
    const TableDecl& t = table(tableName);
    if (!caller.isService()) {
        QVariantList unused;
        // With Right::Insert this either refuses or returns a condition; an owner condition is
        // discarded here, because mayInsert checks each row's owner below.
        rowCondition(t, caller, Right::Insert, unused); // refuses a caller without the right to add rows
        if (input.size() > kMaxRowsPerWrite) {
            throw Fault(413, QStringLiteral("a request may write at most %1 rows").arg(kMaxRowsPerWrite),
                        QStringLiteral("54000"), QStringLiteral("The request holds %1 rows.").arg(input.size()),
                        QStringLiteral("Send the rows in several requests."));
        }
    }
    // The conflict target defaults to the primary key. It must equal a unique constraint or the
    // key in any order, e.g. {b, a} matches UNIQUE (a, b), and a table without a key has no target
    // at all.
    const QStringList target = conflictColumns.isEmpty() ? t.primaryKey : conflictColumns;
    if (onConflict != OnConflict::Error) {
        // Each name is parsed against the table so that an unknown column fails like any other bad
        // path.
        for (const QString& c : target)
            ColumnPath::parse(c, t);
        QStringList sortedTarget = target;
        sortedTarget.sort();
        bool known = false;
        QList<QStringList> constraints = t.uniques;
        constraints.append(t.primaryKey);
        for (QStringList cols : constraints) {
            cols.sort();
            known = known || cols == sortedTarget;
        }
        if (!known || target.isEmpty()) {
            throw Fault(400,
                        QStringLiteral("there is no unique or exclusion constraint matching the ON CONFLICT "
                                       "specification"),
                        QStringLiteral("42P10"));
        }
    }

    // One plain row is one statement, atomic by itself; several rows, an upsert or a table with a commit trigger
    // need a transaction.
    std::optional<Transaction> tx;
    // Inside an outer transaction this opens a savepoint, so the rows still commit or roll back
    // with it.
    if (input.size() != 1 || onConflict != OnConflict::Error || hasCommitTrigger(tableName))
        tx.emplace(*this);
    QList<QJsonObject> result;
    for (const QJsonObject& values : input) {
        const QJsonObject row = completeRow(t, values, caller);
        if (!mayInsert(t, caller, row))
            refuse(t, caller, true);
        // A target with a null value cannot conflict, as null never equals another null under a
        // unique constraint, so such a row is simply inserted.
        if (onConflict != OnConflict::Error) {
            QJsonObject key;
            bool hasNull = false;
            for (const QString& c : target) {
                hasNull = hasNull || row.value(c).isNull();
                key.insert(c, row.value(c));
            }
            QVariantList binds;
            const QList<QPair<qint64, QJsonObject>> existing = hasNull
                ? QList<QPair<qint64, QJsonObject>>()
                : matching(t, SqlFilter::equality(key, t, binds), binds);
            if (!existing.isEmpty()) {
                if (onConflict == OnConflict::Ignore)
                    continue;
                // The existing row must itself be writable by the caller, not only the new values.
                const auto& [rowid, old] = existing.first();
                if (!mayWrite(t, caller, old))
                    refuse(t, caller, true);
                // Only the columns the caller gave are updated, taken from the completed row so
                // they are already coerced; defaults filled by completeRow do not overwrite the
                // existing row.
                QJsonObject changes;
                for (auto it = values.begin(); it != values.end(); ++it)
                    changes.insert(it.key(), row.value(it.key()));
                touch(t, values, changes);
                const QJsonObject merged = updateOne(t, rowid, changes);
                announce(t.name, QStringLiteral("UPDATE"), merged, old);
                result.append(merged);
                continue;
            }
        }
        result.append(insertOne(t, row));
    }
    if (tx)
        tx->commit();
    return result;
}

// Applies the same values to every row the filter and the write condition reach, in one
// transaction, and returns the stored rows in row id order.
QList<QJsonObject> LocalStore::update(const QString& tableName, const RowFilter& filter, const QJsonObject& values,
                                      const Caller& caller)
{
    const TableDecl& t = table(tableName);
    QVariantList binds;
    const QString rights = rowCondition(t, caller, Right::Write, binds);
    const QString where = rights + QStringLiteral(" AND (") + SqlFilter::where(filter, t, binds) + QLatin1Char(')');

    // Values are checked and coerced once, before any row is touched, so a bad value fails with
    // nothing written.
    checkColumns(t, values, caller, true);
    QJsonObject coerced;
    for (auto it = values.begin(); it != values.end(); ++it)
        coerced.insert(it.key(), coerce(t, *t.column(it.key()), it.value()));
    // Setting a key column to null is refused here instead of by SQLite.
    for (const QString& k : t.primaryKey) {
        if (coerced.contains(k) && coerced.value(k).isNull()) {
            throw Fault(400,
                        QStringLiteral("null value in column \"%1\" of relation \"%2\" violates not-null constraint")
                            .arg(k, t.name),
                        QStringLiteral("23502"));
        }
    }
    Transaction tx(*this);
    QList<QPair<qint64, QJsonObject>> targets;
    try {
        targets = matching(t, where, binds);
    } catch (const SqliteError& e) {
        rethrow(t, e, {});
    }
    QList<QJsonObject> result;
    for (const auto& [rowid, old] : targets) {
        QJsonObject next = old;
        for (auto v = coerced.begin(); v != coerced.end(); ++v)
            next.insert(v.key(), v.value());
        // The row as it would be after the update must still be writable, so an owner cannot hand
        // a row to another owner.
        if (!mayWrite(t, caller, next))
            refuse(t, caller, true);
        QJsonObject changes = coerced;
        touch(t, coerced, changes);
        const QJsonObject stored = updateOne(t, rowid, changes);
        announce(t.name, QStringLiteral("UPDATE"), stored, old);
        result.append(stored);
    }
    tx.commit();
    return result;
}

// Deletes everything the filter and the write condition reach in one statement and returns the
// removed rows in row id order.
QList<QJsonObject> LocalStore::remove(const QString& tableName, const RowFilter& filter, const Caller& caller)
{
    const TableDecl& t = table(tableName);
    QVariantList binds;
    const QString rights = rowCondition(t, caller, Right::Write, binds);
    const QString where = rights + QStringLiteral(" AND (") + SqlFilter::where(filter, t, binds) + QLatin1Char(')');
    Transaction tx(*this);
    QList<QPair<qint64, QJsonObject>> gone;
    try {
        SqliteStatement& st = statement(QStringLiteral("DELETE FROM %1 WHERE %2 RETURNING %3")
                                            .arg(SqlFilter::quoted(t.name), where, columnList(t)));
        st.bindAll(binds);
        while (st.step())
            gone.append({ st.value(0).toLongLong(), rowFrom(t, st, 1) });
    } catch (const SqliteError& e) {
        rethrow(t, e, {});
    }
    // SQLite gives no order for the rows of RETURNING, so they are sorted by row id before being
    // announced and returned.
    std::sort(gone.begin(), gone.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QJsonObject> result;
    for (const auto& [rowid, old] : gone) {
        announce(t.name, QStringLiteral("DELETE"), {}, old);
        result.append(old);
    }
    tx.commit();
    return result;
}

// --- the handlers' API ---

LocalStore::RowMatch LocalStore::equalityMatch(const QJsonObject& match)
{
    // Returns a predicate that matches a row when every given key holds an equal value, or one
    // with the same text form, e.g. 5 and "5".
    return [match](const QJsonObject& row) {
        for (auto it = match.begin(); it != match.end(); ++it) {
            const QJsonValue v = row.value(it.key());
            if (v == it.value())
                continue;
            // Numbers and their text count as equal, as a typed column would read them.
            if (ColumnPath::asText(v) != ColumnPath::asText(it.value()))
                return false;
        }
        return true;
    };
}

// Reads for the server's own handlers: no rights condition, an equality match on the given
// columns, rows in row id order.
QJsonArray LocalStore::select(const QString& tableName, const QJsonObject& match) const
{
    const TableDecl& t = table(tableName);
    QVariantList binds;
    const QString where = SqlFilter::equality(match, t, binds);
    QJsonArray out;
    for (const QJsonObject& row : query(t, where, binds))
        out.append(row);
    return out;
}

QJsonObject LocalStore::insertRow(const QString& tableName, const QJsonObject& row)
{
    // Goes through insert as the service, so defaults, coercion and constraint errors apply; an
    // empty object comes back only if no row was returned.
    const QList<QJsonObject> rows = insert(tableName, { row }, Caller::service());
    return rows.value(0);
}

// Updates as the service: values are checked and coerced once, each matching row is updated and
// announced in row id order, and all changes commit together.
QJsonArray LocalStore::updateRows(const QString& tableName, const QJsonObject& match, const QJsonObject& values)
{
    const TableDecl& t = table(tableName);
    checkColumns(t, values, Caller::service(), true);
    QJsonObject coerced;
    for (auto it = values.begin(); it != values.end(); ++it)
        coerced.insert(it.key(), coerce(t, *t.column(it.key()), it.value()));
    QVariantList binds;
    const QString where = SqlFilter::equality(match, t, binds);
    Transaction tx(*this);
    QJsonArray out;
    for (const auto& [rowid, old] : matching(t, where, binds)) {
        QJsonObject changes = coerced;
        touch(t, coerced, changes);
        const QJsonObject stored = updateOne(t, rowid, changes);
        announce(t.name, QStringLiteral("UPDATE"), stored, old);
        out.append(stored);
    }
    tx.commit();
    return out;
}

// Deletes each matching row by its row id, announcing it with its old record, inside one
// transaction.
QJsonArray LocalStore::deleteRows(const QString& tableName, const QJsonObject& match)
{
    const TableDecl& t = table(tableName);
    QVariantList binds;
    const QString where = SqlFilter::equality(match, t, binds);
    Transaction tx(*this);
    QJsonArray out;
    for (const auto& [rowid, old] : matching(t, where, binds)) {
        m_db.run(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(SqlFilter::quoted(t.name)), { rowid });
        announce(t.name, QStringLiteral("DELETE"), {}, old);
        out.append(old);
    }
    tx.commit();
    return out;
}

bool LocalStore::isEmpty(const QString& tableName) const
{
    const TableDecl& t = table(tableName);
    // scalar is not const, so the const method casts it; the EXISTS query stops at the first row
    // it finds.
    return !const_cast<SqliteDb&>(m_db)
                .scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1)").arg(SqlFilter::quoted(t.name)))
                .toBool();
}

} // namespace localbackend
