#pragma once

#include "local_backend/caller.h"
#include "local_backend/row_filter.h"
#include "local_backend/row_order.h"
#include "local_backend/table_schema.h"

#include "common/sqlite_db.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace localbackend {

/// Every declared table as a real SQLite table with typed columns, its keys as SQLite constraints
/// and indexes on the owner and the searched columns. Filters, row-level rules, ordering and limits
/// run inside SQLite as one statement with bound values. Writes are transactions; the changes they
/// make are announced (rowChanged) only after the outermost transaction commits.
class LocalStore : public QObject
{
    Q_OBJECT
public:
    enum class OnConflict { Error, Merge, Ignore };
    using RowMatch = std::function<bool(const QJsonObject& row)>;

    /// The most rows one request may write.
    static constexpr int kMaxRowsPerWrite = 1000;

    explicit LocalStore(QObject* parent = nullptr);
    ~LocalStore() override;

    /// Opens (and creates) the file, refuses it when it is damaged, creates missing tables, columns and indexes, and
    /// converts a file of the earlier one-blob-per-row layout; throws SqliteError or Fault.
    void open(const QString& path);
    /// Opens a second connection to a file that open() has made, for reads only (any write through it fails):
    /// in WAL mode it reads the last committed state beside the writer. No tables are made and no steps run.
    void openReader(const QString& path);
    void close();
    SqliteDb& db() { return m_db; }
    /// Tries a change and rolls it back: throws SqliteError naming the file and what to do (its owner or
    /// permissions), and closes it, when the file cannot be written. open() runs it before anything else writes.
    void checkWritable();
    /// What to do about a data file the server cannot write, named in full.
    static QString writeAdvice(const QString& file);

    /// Throws Fault (404, PGRST205) for a table that is not declared.
    const TableDecl& table(const QString& name) const;
    /// Whether the caller's read right covers this row (realtime uses it per event).
    bool mayRead(const TableDecl& table, const Caller& caller, const QJsonObject& row) const;

    struct Page
    {
        QList<QJsonObject> rows;
        qint64 total = -1; // when counted
        /// With columns to write: the rows as the text of a JSON array, and how many there are (`rows` is empty).
        QByteArray json;
        qsizetype jsonRows = 0;
    };
    /// The rows the caller may read that pass the filter, in order, from offset; limit < 0 reads all. With
    /// `jsonColumns` (answer keys and the table columns they hold, in the order to write them) the rows come as
    /// JSON text, written straight from the database without a JSON object per row.
    Page read(const TableDecl& table, const Caller& caller, const RowFilter& filter, const RowOrder& order,
              qint64 offset = 0, qint64 limit = -1, bool countTotal = false,
              const QList<QPair<QString, int>>* jsonColumns = nullptr);

    QList<QJsonObject> insert(const QString& table, const QList<QJsonObject>& rows, const Caller& caller,
                              OnConflict onConflict = OnConflict::Error, const QStringList& conflictColumns = {});
    QList<QJsonObject> update(const QString& table, const RowFilter& filter, const QJsonObject& values,
                              const Caller& caller);
    QList<QJsonObject> remove(const QString& table, const RowFilter& filter, const Caller& caller);

    // For handlers, with the server's own rights; `match` compares columns for equality.
    QJsonArray select(const QString& table, const QJsonObject& match = {}) const;
    QJsonObject insertRow(const QString& table, const QJsonObject& row);
    QJsonArray updateRows(const QString& table, const QJsonObject& match, const QJsonObject& values);
    QJsonArray deleteRows(const QString& table, const QJsonObject& match);
    bool isEmpty(const QString& table) const;

    /// Every change inside is one SQLite transaction (a savepoint when nested); leaving the scope
    /// without commit() rolls it back and forgets its changes' events.
    class Transaction
    {
    public:
        explicit Transaction(LocalStore& store);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit();

    private:
        LocalStore& m_store;
        bool m_done = false;
    };

    /// While one lives, every figure written to a numeric column stays below the shop bound (22003 otherwise): the
    /// dues, totals and counters a procedure writes. The server's own writes outside procedures are not held to it.
    class FigureBound
    {
    public:
        explicit FigureBound(LocalStore& store)
            : m_store(store)
        {
            ++m_store.m_figureBound;
        }
        ~FigureBound() { --m_store.m_figureBound; }
        FigureBound(const FigureBound&) = delete;
        FigureBound& operator=(const FigureBound&) = delete;

    private:
        LocalStore& m_store;
    };

    static RowMatch equalityMatch(const QJsonObject& match);

    /// One changed row: the row after and before the change (an insert has no row before, a delete none after).
    struct RowChange
    {
        QString table;
        QString type;
        QJsonObject record;
        QJsonObject oldRecord;
    };
    /// Runs inside the outermost transaction just before it commits, once for each transaction that changed rows of
    /// any of `tables`, with those changes in the order they were made. Figures the server keeps from another table
    /// are written here, so they commit or roll back with the change that moved them; a throw rolls back all.
    using CommitTrigger = std::function<void(const QList<RowChange>& changes)>;
    void addCommitTrigger(const QStringList& tables, CommitTrigger trigger);
    /// As a commit trigger, but called once per changed row with the row after and before the change (an insert
    /// has no row before, a delete none after): for rules that follow a change of a key column.
    using RowChangeTrigger = std::function<void(const QJsonObject& record, const QJsonObject& oldRecord)>;
    void addRowChangeTrigger(const QString& table, RowChangeTrigger trigger);
    /// Runs at the end of every open(), after the tables are made and before any request: for figures that are
    /// worked out once in full and then kept by the commit triggers.
    void addOpenStep(std::function<void()> step);

signals:
    void rowChanged(const QString& table, const QString& type, const QJsonObject& record, const QJsonObject& oldRecord);

private:
    using Change = RowChange;
    enum class Right { Read, Insert, Write };

    /// Throws SqliteError naming the file, and closes it unchanged, when its pages fail SQLite's quick check.
    void checkIntegrity();
    void createTables();
    void migrateBlobRows();
    void begin();
    void finish(bool commit);
    void runCommitTriggers();
    bool hasCommitTrigger(const QString& table) const;

    /// The row-level condition for the caller, or a refusal.
    QString rowCondition(const TableDecl& table, const Caller& caller, Right right, QVariantList& binds) const;
    [[noreturn]] void refuse(const TableDecl& table, const Caller& caller, bool newRow) const;
    bool mayWrite(const TableDecl& table, const Caller& caller, const QJsonObject& row) const;
    bool mayInsert(const TableDecl& table, const Caller& caller, const QJsonObject& row) const;
    QJsonValue coerce(const TableDecl& table, const ColumnDecl& column, const QJsonValue& value) const;
    void checkColumns(const TableDecl& table, const QJsonObject& values, const Caller& caller, bool update) const;
    QJsonObject completeRow(const TableDecl& table, const QJsonObject& values, const Caller& caller) const;
    void touch(const TableDecl& table, const QJsonObject& given, QJsonObject& row) const;

    /// The columns as stored (what writes return), and as read (a column kept apart read back from where it is).
    QString columnList(const TableDecl& table) const;
    QString readColumnList(const TableDecl& table) const;
    QJsonObject rowFrom(const TableDecl& table, SqliteStatement& st, int first) const;
    QList<QJsonObject> query(const TableDecl& table, const QString& where, const QVariantList& binds,
                             const QString& tail = {}, const QVariantList& tailBinds = {},
                             const QString& indexedBy = {}) const;
    QJsonObject insertOne(const TableDecl& table, const QJsonObject& row);
    QJsonObject updateOne(const TableDecl& table, qint64 rowid, const QJsonObject& values);
    QList<QPair<qint64, QJsonObject>> matching(const TableDecl& table, const QString& where,
                                               const QVariantList& binds) const;
    [[noreturn]] void rethrow(const TableDecl& table, const SqliteError& error, const QJsonObject& row) const;
    void announce(const QString& table, const QString& type, const QJsonObject& record, const QJsonObject& old);

    /// A prepared statement for this SQL text, reset and ready to bind; kept for the next request.
    SqliteStatement& statement(const QString& sql) const;

    mutable SqliteDb m_db;
    mutable QHash<QString, std::shared_ptr<SqliteStatement>> m_statements;
    int m_depth = 0;
    int m_figureBound = 0;
    bool m_silent = false; // while converting an earlier file: no events
    QList<Change> m_pending;
    QList<qsizetype> m_marks; // pending size at each open savepoint
    QList<QPair<QStringList, CommitTrigger>> m_triggers;
    QList<std::function<void()>> m_openSteps;
    QList<QPair<QString, RowChangeTrigger>> m_rowTriggers;
};

} // namespace localbackend
