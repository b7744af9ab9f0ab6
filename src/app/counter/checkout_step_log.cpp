#include "counter/checkout_step_log.h"

#include "db/counter_data_folder.h"
#include "platform/sqlite_db.h"

#include <QDateTime>
#include <QDir>

#include <memory>

namespace {

std::unique_ptr<SqliteDb>& handle()
{
    static std::unique_ptr<SqliteDb> db;
    return db;
}

SqliteDb& database()
{
    auto& db = handle();
    if (db)
        return *db;
    auto fresh
        = std::make_unique<SqliteDb>(QDir(CounterDataFolder::ensure()).filePath(QStringLiteral("checkout_steps.db")));
    // A step counts as done only once it is on the disk.
    fresh->exec(QStringLiteral("PRAGMA synchronous=FULL"));
    fresh->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS checkout_step ("
                               "memo_id TEXT NOT NULL, fingerprint TEXT NOT NULL, step TEXT NOT NULL, "
                               "done_at TEXT NOT NULL, PRIMARY KEY (memo_id, step))"));
    fresh->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS checkout_attempt ("
                               "memo_id TEXT PRIMARY KEY, attempt INTEGER NOT NULL, fingerprint TEXT NOT NULL)"));
    fresh->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS checkout_sent ("
                               "memo_id TEXT NOT NULL, step TEXT NOT NULL, PRIMARY KEY (memo_id, step))"));
    db = std::move(fresh);
    return *db;
}

} // namespace

std::optional<QString> CheckoutStepLog::fingerprintOf(const QString& memoId)
{
    const QList<QVariantMap> rows = database().query(
        QStringLiteral("SELECT fingerprint FROM checkout_step WHERE memo_id = ? LIMIT 1"), { memoId });
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first().value(QStringLiteral("fingerprint")).toString();
}

bool CheckoutStepLog::isDone(const QString& memoId, const QString& step)
{
    return database()
               .scalar(QStringLiteral("SELECT COUNT(*) FROM checkout_step WHERE memo_id = ? AND step = ?"),
                       { memoId, step })
               .toInt()
        > 0;
}

void CheckoutStepLog::markDone(const QString& memoId, const QString& fingerprint, const QString& step)
{
    database().run(QStringLiteral("INSERT OR REPLACE INTO checkout_step (memo_id, fingerprint, step, done_at) "
                                  "VALUES (?, ?, ?, ?)"),
                   { memoId, fingerprint, step, QDateTime::currentDateTime().toString(Qt::ISODateWithMs) });
}

QStringList CheckoutStepLog::doneSteps(const QString& memoId)
{
    QStringList steps;
    for (const QVariantMap& row : database().query(
             QStringLiteral("SELECT step FROM checkout_step WHERE memo_id = ? ORDER BY rowid"), { memoId }))
        steps << row.value(QStringLiteral("step")).toString();
    return steps;
}

QStringList CheckoutStepLog::memoIds()
{
    QStringList ids;
    for (const QVariantMap& row : database().query(QStringLiteral(
             "SELECT memo_id FROM checkout_step UNION SELECT memo_id FROM checkout_attempt ORDER BY memo_id")))
        ids << row.value(QStringLiteral("memo_id")).toString();
    return ids;
}

void CheckoutStepLog::clear(const QString& memoId)
{
    SqliteDb& db = database();
    SqliteTransaction tx(db);
    db.run(QStringLiteral("DELETE FROM checkout_step WHERE memo_id = ?"), { memoId });
    db.run(QStringLiteral("DELETE FROM checkout_sent WHERE memo_id = ?"), { memoId });
    db.run(QStringLiteral("DELETE FROM checkout_attempt WHERE memo_id = ?"), { memoId });
    tx.commit();
}

std::optional<CheckoutStepLog::Attempt> CheckoutStepLog::attemptOf(const QString& memoId)
{
    const QList<QVariantMap> rows = database().query(
        QStringLiteral("SELECT attempt, fingerprint FROM checkout_attempt WHERE memo_id = ?"), { memoId });
    if (!rows.isEmpty())
        return Attempt { rows.first().value(QStringLiteral("attempt")).toInt(),
                         rows.first().value(QStringLiteral("fingerprint")).toString() };
    // Steps recorded before attempts were kept belong to a first attempt.
    if (const auto fingerprint = fingerprintOf(memoId))
        return Attempt { 1, *fingerprint };
    return std::nullopt;
}

void CheckoutStepLog::startAttempt(const QString& memoId, int number, const QString& fingerprint)
{
    SqliteDb& db = database();
    SqliteTransaction tx(db);
    db.run(QStringLiteral("DELETE FROM checkout_step WHERE memo_id = ?"), { memoId });
    db.run(QStringLiteral("DELETE FROM checkout_sent WHERE memo_id = ?"), { memoId });
    db.run(QStringLiteral("INSERT OR REPLACE INTO checkout_attempt (memo_id, attempt, fingerprint) VALUES (?, ?, ?)"),
           { memoId, number, fingerprint });
    tx.commit();
}

void CheckoutStepLog::markSent(const QString& memoId, const QString& step)
{
    database().run(QStringLiteral("INSERT OR IGNORE INTO checkout_sent (memo_id, step) VALUES (?, ?)"),
                   { memoId, step });
}

QStringList CheckoutStepLog::sentSteps(const QString& memoId)
{
    QStringList steps;
    for (const QVariantMap& row : database().query(
             QStringLiteral("SELECT step FROM checkout_sent WHERE memo_id = ? ORDER BY rowid"), { memoId }))
        steps << row.value(QStringLiteral("step")).toString();
    return steps;
}

void CheckoutStepLog::forgetSent(const QString& memoId, const QString& step)
{
    SqliteDb& db = database();
    SqliteTransaction tx(db);
    db.run(QStringLiteral("DELETE FROM checkout_sent WHERE memo_id = ? AND step = ?"), { memoId, step });
    db.run(QStringLiteral("DELETE FROM checkout_step WHERE memo_id = ? AND step = ?"), { memoId, step });
    tx.commit();
}

void CheckoutStepLog::close()
{
    handle().reset();
}
