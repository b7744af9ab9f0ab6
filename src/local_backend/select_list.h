#pragma once

#include "local_backend/column_path.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace localbackend {

/// `select=a,alias:b,data->>dpr,col::text,*`: which values an answer row holds and under which keys.
class SelectList
{
public:
    /// An empty text selects every column.
    static SelectList parse(const QString& text, const TableDecl& table);
    QJsonObject project(const QJsonObject& row) const;
    /// When every item is a plain column (no JSON path, no cast): the answer's keys with the index of the table
    /// column each holds, in the order a projected row holds them (by key, a repeated key once, with its last
    /// column). Nothing otherwise.
    std::optional<QList<QPair<QString, int>>> plainColumns() const;

private:
    struct Item
    {
        bool star = false;
        std::optional<ColumnPath> path;
        QString name;
        QString cast;
    };
    const TableDecl* m_table = nullptr;
    QList<Item> m_items;
};

} // namespace localbackend
