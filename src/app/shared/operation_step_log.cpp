#include "shared/operation_step_log.h"

#include "common/sqlite_db.h"
#include "db/counter_data_folder.h"

#include <QDateTime>
#include <QDir>
#include <QJsonDocument>

#include <memory>
#include <optional>

namespace {

std::unique_ptr<SqliteDb>& handle()
{
    static std::unique_ptr<SqliteDb> db;
    return db;
}

// Whether the open log is a write-ahead log, which keeps its writes in order.
bool& writeAhead()
{
    static bool wal = false;
    return wal;
}

bool hasTable(SqliteDb& db, const QString& name)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?"), { name })
               .toInt()
        > 0;
}

/// Steps kept before operations had kinds were all checkout steps: they move over unchanged.
void moveCheckoutRows(SqliteDb& db)
{
    if (!hasTable(db, QStringLiteral("checkout_step")))
        return;
    SqliteTransaction tx(db);
    db.exec(QStringLiteral("INSERT OR IGNORE INTO operation_step (kind, op_id, fingerprint, step, done_at) "
                           "SELECT 'checkout', memo_id, fingerprint, step, done_at FROM checkout_step ORDER BY rowid"));
    if (hasTable(db, QStringLiteral("checkout_attempt")))
        db.exec(QStringLiteral("INSERT OR IGNORE INTO operation_attempt (kind, op_id, attempt, fingerprint) "
                               "SELECT 'checkout', memo_id, attempt, fingerprint FROM checkout_attempt"));
    if (hasTable(db, QStringLiteral("checkout_sent")))
        db.exec(QStringLiteral("INSERT OR IGNORE INTO operation_sent (kind, op_id, step) "
                               "SELECT 'checkout', memo_id, step FROM checkout_sent ORDER BY rowid"));
    db.exec(QStringLiteral("DROP TABLE IF EXISTS checkout_step"));
    db.exec(QStringLiteral("DROP TABLE IF EXISTS checkout_attempt"));
    db.exec(QStringLiteral("DROP TABLE IF EXISTS checkout_sent"));
    tx.commit();
}

SqliteDb& database()
{
    auto& db = handle();
    if (db)
        return *db;
    auto fresh
        = std::make_unique<SqliteDb>(QDir(CounterDataFolder::ensure()).filePath(QStringLiteral("checkout_steps.db")));
    // A step counts as done only once it is on the disk. A write-ahead log puts it there with one flush of the
    // log per change instead of a rollback journal's four or five: a sale notes several changes while the
    // cashier waits for the line.
    try {
        fresh->exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    } catch (const SqliteError&) {
        // A folder that cannot hold the log (a network share) keeps the rollback journal: slower, still durable.
    }
    writeAhead() = fresh->scalar(QStringLiteral("PRAGMA journal_mode"))
                       .toString()
                       .compare(QLatin1String("wal"), Qt::CaseInsensitive)
        == 0;
    fresh->exec(QStringLiteral("PRAGMA synchronous=FULL"));
    fresh->exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS operation_step ("
                       "kind TEXT NOT NULL, op_id TEXT NOT NULL, fingerprint TEXT NOT NULL, step TEXT NOT NULL, "
                       "done_at TEXT NOT NULL, PRIMARY KEY (kind, op_id, step))"));
    fresh->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS operation_attempt ("
                               "kind TEXT NOT NULL, op_id TEXT NOT NULL, attempt INTEGER NOT NULL, "
                               "fingerprint TEXT NOT NULL, PRIMARY KEY (kind, op_id))"));
    fresh->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS operation_sent ("
                               "kind TEXT NOT NULL, op_id TEXT NOT NULL, step TEXT NOT NULL, "
                               "PRIMARY KEY (kind, op_id, step))"));
    fresh->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS operation_values ("
                               "kind TEXT NOT NULL, op_id TEXT NOT NULL, captured TEXT NOT NULL, "
                               "PRIMARY KEY (kind, op_id))"));
    moveCheckoutRows(*fresh);
    db = std::move(fresh);
    return *db;
}

/// A write that need not be flushed before the program goes on, because nothing is sent on its strength: a
/// step's answer noted, an operation forgotten, values captured before the first step is noted as sent. The
/// write-ahead log keeps writes in order, so the next flushed write (a step noted as sent, before its call) puts
/// it on the disk too; a power cut before that leaves the log as a kill just before this write would, which
/// every operation finishes already (a step without its answer is sent again under its key). A rollback journal
/// is flushed on every write.
class Unflushed
{
public:
    explicit Unflushed(SqliteDb& db)
        : m_db(writeAhead() ? &db : nullptr)
    {
        if (m_db)
            m_db->exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    }
    ~Unflushed()
    {
        if (!m_db)
            return;
        try {
            m_db->exec(QStringLiteral("PRAGMA synchronous=FULL"));
        } catch (const SqliteError&) {
            // The handle is dropped: reopened, it flushes every write again.
            handle().reset();
        }
    }
    Unflushed(const Unflushed&) = delete;
    Unflushed& operator=(const Unflushed&) = delete;

private:
    SqliteDb* m_db;
};

QStringList column(const QList<QVariantMap>& rows, const QString& name)
{
    QStringList out;
    for (const QVariantMap& row : rows)
        out << row.value(name).toString();
    return out;
}

} // namespace

std::optional<QString> OperationStepLog::fingerprintOf(const QString& kind, const QString& id)
{
    const QList<QVariantMap> rows = database().query(
        QStringLiteral("SELECT fingerprint FROM operation_step WHERE kind = ? AND op_id = ? LIMIT 1"), { kind, id });
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first().value(QStringLiteral("fingerprint")).toString();
}

bool OperationStepLog::isDone(const QString& kind, const QString& id, const QString& step)
{
    return database()
               .scalar(QStringLiteral("SELECT COUNT(*) FROM operation_step WHERE kind = ? AND op_id = ? AND step = ?"),
                       { kind, id, step })
               .toInt()
        > 0;
}

void OperationStepLog::markDone(const QString& kind, const QString& id, const QString& fingerprint, const QString& step)
{
    SqliteDb& db = database();
    const Unflushed unflushed(db);
    db.run(QStringLiteral("INSERT OR REPLACE INTO operation_step (kind, op_id, fingerprint, step, done_at) "
                          "VALUES (?, ?, ?, ?, ?)"),
           { kind, id, fingerprint, step, QDateTime::currentDateTime().toString(Qt::ISODateWithMs) });
}

QStringList OperationStepLog::doneSteps(const QString& kind, const QString& id)
{
    return column(
        database().query(QStringLiteral("SELECT step FROM operation_step WHERE kind = ? AND op_id = ? ORDER BY rowid"),
                         { kind, id }),
        QStringLiteral("step"));
}

void OperationStepLog::setValues(const QString& kind, const QString& id, const QJsonObject& values, Flush flush)
{
    SqliteDb& db = database();
    std::optional<Unflushed> unflushed;
    if (flush == Flush::WithNextSent)
        unflushed.emplace(db);
    db.run(QStringLiteral("INSERT OR REPLACE INTO operation_values (kind, op_id, captured) VALUES (?, ?, ?)"),
           { kind, id, QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact)) });
}

std::optional<QJsonObject> OperationStepLog::valuesOf(const QString& kind, const QString& id)
{
    const QList<QVariantMap> rows = database().query(
        QStringLiteral("SELECT captured FROM operation_values WHERE kind = ? AND op_id = ?"), { kind, id });
    if (rows.isEmpty())
        return std::nullopt;
    const QJsonDocument doc
        = QJsonDocument::fromJson(rows.first().value(QStringLiteral("captured")).toString().toUtf8());
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

QStringList OperationStepLog::ids(const QString& kind)
{
    return column(database().query(QStringLiteral("SELECT op_id FROM operation_step WHERE kind = ? "
                                                  "UNION SELECT op_id FROM operation_attempt WHERE kind = ? "
                                                  "UNION SELECT op_id FROM operation_values WHERE kind = ? "
                                                  "ORDER BY op_id"),
                                   { kind, kind, kind }),
                  QStringLiteral("op_id"));
}

void OperationStepLog::clear(const QString& kind, const QString& id)
{
    SqliteDb& db = database();
    const Unflushed unflushed(db);
    SqliteTransaction tx(db);
    for (const char* table : { "operation_step", "operation_sent", "operation_attempt", "operation_values" })
        db.run(QStringLiteral("DELETE FROM %1 WHERE kind = ? AND op_id = ?").arg(QLatin1String(table)), { kind, id });
    tx.commit();
}

std::optional<OperationStepLog::Attempt> OperationStepLog::attemptOf(const QString& kind, const QString& id)
{
    const QList<QVariantMap> rows = database().query(
        QStringLiteral("SELECT attempt, fingerprint FROM operation_attempt WHERE kind = ? AND op_id = ?"),
        { kind, id });
    if (!rows.isEmpty())
        return Attempt { rows.first().value(QStringLiteral("attempt")).toInt(),
                         rows.first().value(QStringLiteral("fingerprint")).toString() };
    // Steps recorded before attempts were kept belong to a first attempt.
    if (const auto fingerprint = fingerprintOf(kind, id))
        return Attempt { 1, *fingerprint };
    return std::nullopt;
}

void OperationStepLog::startAttempt(const QString& kind, const QString& id, int number, const QString& fingerprint)
{
    SqliteDb& db = database();
    SqliteTransaction tx(db);
    db.run(QStringLiteral("DELETE FROM operation_step WHERE kind = ? AND op_id = ?"), { kind, id });
    db.run(QStringLiteral("DELETE FROM operation_sent WHERE kind = ? AND op_id = ?"), { kind, id });
    db.run(QStringLiteral("INSERT OR REPLACE INTO operation_attempt (kind, op_id, attempt, fingerprint) "
                          "VALUES (?, ?, ?, ?)"),
           { kind, id, number, fingerprint });
    tx.commit();
}

void OperationStepLog::markSent(const QString& kind, const QString& id, const QString& step)
{
    database().run(QStringLiteral("INSERT OR IGNORE INTO operation_sent (kind, op_id, step) VALUES (?, ?, ?)"),
                   { kind, id, step });
}

QStringList OperationStepLog::sentSteps(const QString& kind, const QString& id)
{
    return column(
        database().query(QStringLiteral("SELECT step FROM operation_sent WHERE kind = ? AND op_id = ? ORDER BY rowid"),
                         { kind, id }),
        QStringLiteral("step"));
}

void OperationStepLog::forgetSent(const QString& kind, const QString& id, const QString& step)
{
    SqliteDb& db = database();
    SqliteTransaction tx(db);
    db.run(QStringLiteral("DELETE FROM operation_sent WHERE kind = ? AND op_id = ? AND step = ?"), { kind, id, step });
    db.run(QStringLiteral("DELETE FROM operation_step WHERE kind = ? AND op_id = ? AND step = ?"), { kind, id, step });
    tx.commit();
}

void OperationStepLog::close()
{
    handle().reset();
}
