/*
 * Reads store rows into StockListLine values. The id and the texts are copied, and the quantity is
 * also kept as typed. The quantity, MRP and total buy are parsed through one helper that clears a
 * single shared flag whenever a figure fails to read, so one bad figure marks the whole line.
 * fromRows maps the rows one at a time, keeping their order.
 */
#include "purchases/stock_list_line.h"

#include "shared/amounts.h"
#include "shared/item_record.h"

namespace {

/// A figure of the row: its text read as a number; `ok` turns false when it does not read.
double rowFigure(const QVariantMap& row, const QString& column, bool& ok)
{
    // An unreadable figure reads 0 and sets `ok` false. Nothing sets `ok` back to true, so the
    // caller starts it true and it collects failures over several calls.
    double value = 0;
    if (!Amounts::parse(ItemRecord::text(row, column), &value)) {
        ok = false;
        return 0;
    }
    return value;
}

} // namespace

StockListLine StockListLine::fromRow(const QVariantMap& row)
{
    StockListLine line;
    line.id = row.value(QStringLiteral("id")).toLongLong();
    line.itemId = ItemRecord::text(row, QStringLiteral("item_id"));
    line.fullName = ItemRecord::text(row, QStringLiteral("full_name"));
    line.qtyText = ItemRecord::textOr(row, QStringLiteral("qty"), QStringLiteral("0"));
    // One flag serves all three figures: if any of qty, dialog_mrp or tbuy fails to read,
    // figuresAreNumbers ends false.
    bool numbers = true;
    line.qty = rowFigure(row, QStringLiteral("qty"), numbers);
    line.mrp = rowFigure(row, QStringLiteral("dialog_mrp"), numbers);
    line.totalBuy = rowFigure(row, QStringLiteral("tbuy"), numbers);
    line.figuresAreNumbers = numbers;
    // The one column fills two fields. A text such as "abc" gives percent 0 and supplierKey "abc",
    // while "5" gives percent 5 and supplierKey "5".
    const QString percentText = ItemRecord::text(row, QStringLiteral("percent_text"));
    line.percent = Amounts::parseOr(percentText, 0.0);
    line.supplierKey = percentText;
    line.currentHtl = ItemRecord::text(row, QStringLiteral("current_htl"));
    line.currentDpr = ItemRecord::text(row, QStringLiteral("current_dpr"));
    line.currentSfx = ItemRecord::text(row, QStringLiteral("current_sfx"));
    return line;
}

QList<StockListLine> StockListLine::fromRows(const QList<QVariantMap>& rows)
{
    QList<StockListLine> lines;
    lines.reserve(rows.size());
    for (const QVariantMap& row : rows)
        lines << fromRow(row);
    return lines;
}
