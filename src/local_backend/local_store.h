#pragma once

#include "local_backend/caller.h"
#include "local_backend/table_schema.h"

#include "platform/sqlite_db.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>

#include <functional>

namespace localbackend {

/// The rows of every declared table, kept as JSON per row in one SQLite file and held in memory
/// for filtering. Each write is checked as a whole (types, owner, unique keys) and committed in one
/// transaction before anyone hears of it.
class LocalStore : public QObject
{
    Q_OBJECT
public:
    enum class OnConflict { Error, Merge, Ignore };
    using RowMatch = std::function<bool(const QJsonObject& row)>;

    explicit LocalStore(QObject* parent = nullptr);
    ~LocalStore() override;

    /// Opens (and creates) the file; throws SqliteError.
    void open(const QString& path);
    void close();
    SqliteDb& db() { return m_db; }

    /// Throws Fault (404, PGRST205) for a table that is not declared.
    const TableDecl& table(const QString& name) const;
    bool mayRead(const TableDecl& table, const Caller& caller, const QJsonObject& row) const;
    /// The rows the caller may read, oldest first.
    QList<QJsonObject> visibleRows(const TableDecl& table, const Caller& caller) const;

    QList<QJsonObject> insert(const QString& table, const QList<QJsonObject>& rows, const Caller& caller,
                              OnConflict onConflict = OnConflict::Error, const QStringList& conflictColumns = {});
    QList<QJsonObject> update(const QString& table, const RowMatch& match, const QJsonObject& values,
                              const Caller& caller);
    QList<QJsonObject> remove(const QString& table, const RowMatch& match, const Caller& caller);

    // For handlers, with the server's own rights; `match` compares columns for equality.
    QJsonArray select(const QString& table, const QJsonObject& match = {}) const;
    QJsonObject insertRow(const QString& table, const QJsonObject& row);
    QJsonArray updateRows(const QString& table, const QJsonObject& match, const QJsonObject& values);
    QJsonArray deleteRows(const QString& table, const QJsonObject& match);
    bool isEmpty(const QString& table) const;

    static RowMatch equalityMatch(const QJsonObject& match);

signals:
    void rowChanged(const QString& table, const QString& type, const QJsonObject& record,
                    const QJsonObject& oldRecord);

private:
    struct Change
    {
        QString type;
        qint64 rid = 0;
        QJsonObject record;
        QJsonObject oldRecord;
    };
    using Rows = QMap<qint64, QJsonObject>;

    bool mayWrite(const TableDecl& table, const Caller& caller, const QJsonObject& row) const;
    void refuse(const TableDecl& table, const Caller& caller) const;
    QJsonValue coerce(const TableDecl& table, const ColumnDecl& column, const QJsonValue& value) const;
    void checkColumns(const TableDecl& table, const QJsonObject& values) const;
    QJsonObject completeRow(const TableDecl& table, const QJsonObject& values, const Caller& caller);
    void touch(const TableDecl& table, const QJsonObject& given, QJsonObject& row) const;
    void checkUnique(const TableDecl& table, const Rows& rows, const QList<Change>& changes) const;
    void commit(const TableDecl& table, Rows rows, const QList<Change>& changes);

    SqliteDb m_db;
    QHash<QString, Rows> m_tables;
    QHash<QString, qint64> m_serials;
    qint64 m_nextRid = 1;
};

} // namespace localbackend
