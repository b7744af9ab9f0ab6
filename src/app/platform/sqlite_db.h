#pragma once

#include "core/core_export.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

/// A failed SQLite call; the message is SQLite's own.
class CORVANTA_CORE_EXPORT SqliteError : public std::runtime_error
{
public:
    explicit SqliteError(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromStdString(what()); }
};

/// One prepared statement. Values are always bound, never spliced into the SQL text.
class CORVANTA_CORE_EXPORT SqliteStatement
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

    /// Advances to the next row; false when done.
    bool step();
    void reset();

    int columnCount() const;
    QString columnName(int i) const;
    QVariant value(int i) const;
    QVariantMap row() const;

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};

/// An open SQLite database file; closed when destroyed.
class CORVANTA_CORE_EXPORT SqliteDb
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

    /// Runs one statement with bound values; returns the number of changed rows.
    int run(const QString& sql, const QVariantList& values = {});
    QList<QVariantMap> query(const QString& sql, const QVariantList& values = {});
    QVariant scalar(const QString& sql, const QVariantList& values = {});

    qint64 lastInsertRowId() const;
    int userVersion();
    void setUserVersion(int version);
    bool tableExists(const QString& table);
    bool columnExists(const QString& table, const QString& column);

    sqlite3* handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
    QString m_path;
};

/// Commits on commit(), rolls back when left without it.
class CORVANTA_CORE_EXPORT SqliteTransaction
{
public:
    explicit SqliteTransaction(SqliteDb& db);
    ~SqliteTransaction();
    void commit();

private:
    SqliteDb& m_db;
    bool m_done = false;
};
