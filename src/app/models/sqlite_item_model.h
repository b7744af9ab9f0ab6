#pragma once

#include "core_export.h"

#include <QString>
#include <QVariantMap>

/// One row of the medicine catalogue, each column read as text.
struct CORVANTA_CORE_EXPORT SQLiteItemModel
{
    QString iid; // the catalogue's item id
    QString ans; // name
    QString str; // strength
    QString bfs; // dosage form, as the catalogue writes it
    QString siz; // size
    QString dpr; // MRP
    QString bgn; // generic name
    QString bbg; // company

    /// Each field from the column of its name: a null or missing column is empty text, any other value its text.
    static SQLiteItemModel fromMap(const QVariantMap& row);
};
