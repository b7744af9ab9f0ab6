#pragma once

#include "local_backend/column_path.h"

#include <QJsonObject>
#include <QList>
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
