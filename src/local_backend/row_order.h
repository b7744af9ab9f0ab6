/*
 * Holds an `order` parameter's parsed terms. `parse` builds them against a table declaration, and
 * `sort` reorders rows in place, each later term deciding only where earlier ones tie.
 */
#pragma once

#include "local_backend/column_path.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace localbackend {

/// `order=col.desc.nullslast,other`: a stable sort over the terms in turn.
class RowOrder
{
public:
    static RowOrder parse(const QString& text, const TableDecl& table);
    bool isEmpty() const { return m_terms.isEmpty(); }
    void sort(QList<QJsonObject>& rows) const;

    struct Term
    {
        ColumnPath path;
        bool descending = false;
        bool nullsFirst = false;
    };
    const QList<Term>& terms() const { return m_terms; }

private:
    QList<Term> m_terms;
};

} // namespace localbackend
