#include "purchases/stock_list_line.h"

#include "shared/item_record.h"

StockListLine StockListLine::fromRow(const QVariantMap& row)
{
    return { row.value(QStringLiteral("id")).toLongLong(), ItemRecord::text(row, QStringLiteral("item_id")),
             ItemRecord::text(row, QStringLiteral("full_name")),
             ItemRecord::textOr(row, QStringLiteral("qty"), QStringLiteral("0")) };
}

QList<StockListLine> StockListLine::fromRows(const QList<QVariantMap>& rows)
{
    QList<StockListLine> lines;
    lines.reserve(rows.size());
    for (const QVariantMap& row : rows)
        lines << fromRow(row);
    return lines;
}
