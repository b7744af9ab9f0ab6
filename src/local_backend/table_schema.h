#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>

#include <QString>
#include <QStringList>
#include <optional>

namespace localbackend {

enum class ColumnType { Text, Int, Numeric, Bool, Json, Timestamptz };

enum class ColumnDefault {
    None,
    Uuid, // a fresh random uuid
    Serial, // one more than the largest value the table holds
    Now, // the time of the insert
    Value, // a fixed value
};

struct ColumnDecl
{
    QString name;
    ColumnType type = ColumnType::Text;
    ColumnDefault defaultKind = ColumnDefault::None;
    QJsonValue defaultValue;
    bool touchedOnUpdate = false; // set to the time of every change, as the server's trigger does
    /// When set, the SQL a read of the column gives instead of its stored value (the row's table is named in
    /// full): for a column whose value is kept apart, in rows of a table of its own. Writes name the column.
    QString readSql;
};

/// What one kind of caller may do with a table's rows.
/// ReadInsert: may read and add rows, never change or remove them (a row whose later changes only
/// the server's procedures make).
enum class Access { None, Read, ReadInsert, ReadWrite };

/// Who may read and write a table. `owner` applies to a signed-in account's own rows (the owner
/// column holds its id); `authenticated` to every row for any signed-in account; `anon` to every
/// row for the anonymous key. The server itself (handlers, seeding, admin commands) may do anything.
struct TablePolicy
{
    Access anon = Access::None;
    Access authenticated = Access::None;
    Access owner = Access::None;

    /// Rows of their own for signed-in accounts; nothing for anyone else.
    static TablePolicy ownerReadWrite() { return { Access::None, Access::None, Access::ReadWrite }; }
    /// Readable by every caller, written by the server only.
    static TablePolicy sharedReadOnly() { return { Access::Read, Access::Read, Access::None }; }
    /// An account reads its own rows; only the server's procedures write them.
    static TablePolicy ownerReadOnly() { return { Access::None, Access::None, Access::Read }; }
    /// An account reads and adds its own rows; only the server's procedures change them.
    static TablePolicy ownerReadInsert() { return { Access::None, Access::None, Access::ReadInsert }; }
    /// No client access at all: internal ledgers the server keeps for itself.
    static TablePolicy serverOnly() { return {}; }
    bool isServerOnly() const { return anon == Access::None && authenticated == Access::None && owner == Access::None; }
};

/// Limits on what a client may write into a table its policy lets it add to or change, below the row rights:
/// which columns it may set, which running totals a new row must start at 0 (only the server's procedures move
/// them), which values a new row must carry, and whether rows may be deleted. The server itself is not bound.
struct ClientWrites
{
    QStringList insertable; // columns a new row may carry; empty: any column
    QStringList updatable; // columns a change may set; empty: any column
    QStringList startAtZero; // numbers a new row may carry only as 0
    QStringList notNegative; // numbers a client never writes below 0
    QJsonObject insertFixed; // column -> the one value a new row must carry
    bool deletable = true;
};

struct TableDecl
{
    QString name;
    QList<ColumnDecl> columns;
    QStringList primaryKey;
    QList<QStringList> uniques; // besides the primary key
    QString ownerColumn; // empty for tables shared by every account
    /// Unset: owned tables give each account read and write on its own rows; tables without an
    /// owner are read-only to clients.
    std::optional<TablePolicy> policy;
    ClientWrites clientWrites;
    /// Column paths (`col` or `data->>key`) searched by case-insensitive prefix: each gets an index
    /// on (owner, lower(value)).
    QStringList prefixSearched;
    /// Column paths (`data->>key`) matched by patterns that can start anywhere (`like '*2026-*5*'`): each gets an
    /// index on (owner, the rest of the key, value), so such a filter reads the short values from the index and
    /// only the matching rows from the table, instead of every row's whole JSON.
    QStringList patternScanned;
    /// Further indexes, each a list of plain columns; a column written "name DESC" is kept newest (largest) first,
    /// so that a read ordered one column up and the next down walks the index instead of sorting.
    QList<QStringList> indexes;

    TablePolicy effectivePolicy() const
    {
        if (policy)
            return *policy;
        return isOwned() ? TablePolicy::ownerReadWrite() : TablePolicy::sharedReadOnly();
    }

    const ColumnDecl* column(const QString& name) const;
    bool isOwned() const { return !ownerColumn.isEmpty(); }
    QString primaryKeyName() const { return name + QStringLiteral("_pkey"); }
    QString uniqueName(const QStringList& columns) const;
};

/// The tables the backend serves, declared here rather than read from request input: every
/// identifier in a request is checked against these declarations. Adding a column is one line.
class TableSchema
{
public:
    static const QList<TableDecl>& tables();
    static const TableDecl* find(const QString& name);
    static QString typeName(ColumnType type);
};

} // namespace localbackend
