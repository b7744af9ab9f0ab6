#pragma once

#include "common/common_export.h"

#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

/// A failed SQLite call; the message is SQLite's own.
class CORVANTA_COMMON_EXPORT SqliteError : public std::runtime_error
{
public:
    /// `code` is SQLite's result code (0 for a failure SQLite did not report), `file` the database file the failing
    /// connection has open.
    explicit SqliteError(const QString& message, int code = 0, const QString& file = {})
        : std::runtime_error(message.toStdString())
        , m_code(code & 0xff)
        , m_file(file)
    {
    }
    QString message() const { return QString::fromStdString(what()); }
    /// SQLite's primary result code (SQLITE_CORRUPT, SQLITE_IOERR, ...); 0 when SQLite did not report one.
    int code() const { return m_code; }
    QString file() const { return m_file; }
    /// The file's content is damaged or is no database at all.
    bool isDamage() const;
    /// The file itself failed: damaged, or it could not be opened, read or written (an I/O error, a full disk, a
    /// read-only file). Never the fault of the statement or of the values it was given.
    bool isStorageFault() const;

private:
    int m_code = 0;
    QString m_file;
};

/// One prepared statement. Values are always bound, never spliced into the SQL text.
class CORVANTA_COMMON_EXPORT SqliteStatement
{
public:
    SqliteStatement(sqlite3* db, const QString& sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    SqliteStatement(SqliteStatement&& other) noexcept;

    /// Binds by 1-based position. Null, integers, doubles, byte arrays and text are kept as such.
    SqliteStatement& bind(int index, const QVariant& value);
    /// Binds ":name" style parameters.
    SqliteStatement& bind(const QString& name, const QVariant& value);
    SqliteStatement& bindAll(const QVariantList& values);
    /// Typed binds by 1-based position, without a QVariant in between; the text is UTF-8 and copied.
    SqliteStatement& bindText(int index, QByteArrayView utf8);
    SqliteStatement& bindInt64(int index, qint64 value);

    /// Advances to the next row; false when done.
    bool step();
    void reset();

    int columnCount() const;
    QString columnName(int i) const;
    QVariant value(int i) const;
    QVariantMap row() const;
    /// Typed reads of the current row, without a QVariant in between.
    qint64 int64(int i) const;
    QString text(int i) const;
    /// The column's UTF-8 bytes, valid until the next step or reset.
    QByteArrayView utf8(int i) const;

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};

/// An open SQLite database file; closed when destroyed.
class CORVANTA_COMMON_EXPORT SqliteDb
{
public:
    SqliteDb() = default;
    explicit SqliteDb(const QString& path);
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;
    SqliteDb(SqliteDb&& other) noexcept;
    SqliteDb& operator=(SqliteDb&& other) noexcept;

    void open(const QString& path);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    QString path() const { return m_path; }

    /// Runs one or more statements that take no parameters (schema work).
    void exec(const QString& sql);
    SqliteStatement prepare(const QString& sql);
    /// The statement for this SQL text, prepared on first use and kept until the database closes; it comes back
    /// reset, with no values bound. Callers reset it again when they stop stepping early.
    SqliteStatement& cached(const QString& sql);

    /// Runs one statement with bound values; returns the number of changed rows.
    int run(const QString& sql, const QVariantList& values = {});
    QList<QVariantMap> query(const QString& sql, const QVariantList& values = {});
    QVariant scalar(const QString& sql, const QVariantList& values = {});

    qint64 lastInsertRowId() const;
    /// True inside BEGIN ... COMMIT.
    bool inTransaction() const;
    int userVersion();
    void setUserVersion(int version);
    bool tableExists(const QString& table);
    bool columnExists(const QString& table, const QString& column);

    sqlite3* handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
    QString m_path;
    std::vector<std::pair<QString, std::unique_ptr<SqliteStatement>>> m_statements;
};

/// Commits on commit(), rolls back when left without it.
class CORVANTA_COMMON_EXPORT SqliteTransaction
{
public:
    explicit SqliteTransaction(SqliteDb& db);
    ~SqliteTransaction();
    void commit();

private:
    SqliteDb& m_db;
    bool m_done = false;
};
