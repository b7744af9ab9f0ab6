#pragma once

#include "core_export.h"

#include <QList>
#include <QString>
#include <QVariantMap>

/// One line of an open purchase, return or transfer list as its card shows it, read once from the store's row.
struct CORVANTA_CORE_EXPORT StockListLine
{
    qint64 id = 0;
    QString itemId;
    QString fullName;
    QString qty; // as typed; "0" when missing

    static StockListLine fromRow(const QVariantMap& row);
    static QList<StockListLine> fromRows(const QList<QVariantMap>& rows);

    bool operator==(const StockListLine&) const = default;
};
