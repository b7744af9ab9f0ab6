#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

namespace localbackend {

enum class ColumnType { Text, Int, Numeric, Bool, Json, Timestamptz };

enum class ColumnDefault {
    None,
    Uuid,   // a fresh random uuid
    Serial, // one more than the largest value the table holds
    Now,    // the time of the insert
    Value,  // a fixed value
};

struct ColumnDecl
{
    QString name;
    ColumnType type = ColumnType::Text;
    ColumnDefault defaultKind = ColumnDefault::None;
    QJsonValue defaultValue;
    bool touchedOnUpdate = false; // set to the time of every change, as the server's trigger does
};

struct TableDecl
{
    QString name;
    QList<ColumnDecl> columns;
    QStringList primaryKey;
    QList<QStringList> uniques; // besides the primary key
    QString ownerColumn;        // empty for tables shared by every account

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
