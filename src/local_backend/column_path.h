#pragma once

#include "local_backend/table_schema.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace localbackend {

/// A column reference as the query grammar writes it: `col`, `data->key` (JSON) or
/// `data->>key` (text), with any depth of keys.
class ColumnPath
{
public:
    /// Checks the column against the table; throws Fault (400, 42703) for an unknown one.
    static ColumnPath parse(const QString& text, const TableDecl& table);

    QString column() const { return m_column; }
    const ColumnDecl& decl() const { return *m_decl; }
    bool hasPath() const { return !m_keys.isEmpty(); }
    const QStringList& keys() const { return m_keys; }
    /// The path as the grammar writes it, with `->>` before the last key: `data->>isr`.
    QString canonicalText() const;
    bool yieldsText() const { return m_lastIsText; }
    /// The key an answer holds the value under: the last JSON key, or the column.
    QString outputName() const { return m_keys.isEmpty() ? m_column : m_keys.last(); }

    /// The value as the answer shows it (`->>` gives text).
    QJsonValue eval(const QJsonObject& row) const;
    /// The JSON value at the path before any `->>` text conversion: comparisons look at its type.
    QJsonValue evalRaw(const QJsonObject& row) const;

    /// The text a value has in SQL: strings as they are, other JSON compact; null stays null.
    static QJsonValue asText(const QJsonValue& value);

private:
    QString m_column;
    QStringList m_keys;
    bool m_lastIsText = false;
    const ColumnDecl* m_decl = nullptr;
};

} // namespace localbackend
