/*
 * Lays out a receipt's item table through an EscPosGenerator. The constructor encodes the head and
 * the given rows once, keeps the widest qty, up and tp values in bytes, and picks one layout for
 * all of them. It tries the grid when each widest value fits its grid column, then fitted columns,
 * then stacked. head() and row() encode again and print through that layout. Column widths come
 * only from the head and the rows passed to the constructor.
 */
#include "printing/receipt_table.h"

#include <algorithm>

namespace {

using Align = EscPosGenerator::Align;
using Style = EscPosGenerator::Style;
using Placed = EscPosGenerator::PlacedColumn;

// The grid is used only when every column has at least one unit and the four fill the grid
// exactly; the default 6, 2, 2, 2 makes 12.
bool isUsable(const ReceiptGridWidths& g)
{
    return g.name >= 1 && g.qty >= 1 && g.up >= 1 && g.tp >= 1
        && g.name + g.qty + g.up + g.tp == EscPosGenerator::gridUnits;
}

// Character positions become the dot positions that placedRow takes, charDots dots per character.
double dots(int chars)
{
    return double(chars) * EscPosGenerator::charDots;
}

} // namespace

// Widths are later measured as the byte counts of these encoded texts.
ReceiptTable::Encoded ReceiptTable::encode(const Row& row)
{
    return Encoded { EscPosGenerator::encode(row.name), EscPosGenerator::encode(row.qty),
                     EscPosGenerator::encode(row.up), EscPosGenerator::encode(row.tp) };
}

ReceiptTable::ReceiptTable(EscPosGenerator& generator, const ReceiptGridWidths& grid, const Row& head,
                           const QList<Row>& rows)
    : m_gen(generator)
    , m_grid(grid)
    , m_head(encode(head))
{
    // Running maxima that start at 0; names are not measured, since they wrap.
    const auto widen = [this](const Encoded& e) {
        m_qtyChars = std::max(m_qtyChars, int(e.qty.size()));
        m_upChars = std::max(m_upChars, int(e.up.size()));
        m_tpChars = std::max(m_tpChars, int(e.tp.size()));
    };
    // The head counts too, so the column titles fit their columns as well.
    widen(m_head);
    for (const Row& r : rows)
        widen(encode(r));

    if (isUsable(grid)) {
        // With the default grid, qty starts at unit 6, up at 8 and tp at 10.
        const int upStart = grid.name + grid.qty;
        const int tpStart = upStart + grid.up;
        if (m_qtyChars <= m_gen.columnCapacity(grid.name, grid.qty)
            && m_upChars <= m_gen.columnCapacity(upStart, grid.up)
            && m_tpChars <= m_gen.columnCapacity(tpStart, grid.tp)) {
            m_layout = Layout::Grid;
            m_nameChars = m_gen.columnCapacity(0, grid.name);
            return;
        }
    }
    // One blank before each number column.
    m_nameChars = m_gen.charsPerLine() - (m_qtyChars + m_upChars + m_tpChars + 3);
    // Example: a 48-character line with qty 3, up 7 and tp 8 leaves 48 - 21 = 27 for the name, at
    // least the floor of 16, so Fitted. A 32-character line with qty 3, up 9 and tp 10 leaves 7,
    // below 10, so Stacked.
    if (m_nameChars >= nameFloor(m_gen)) {
        m_layout = Layout::Fitted;
    } else {
        m_layout = Layout::Stacked;
        m_nameChars = m_gen.charsPerLine();
    }
}

int ReceiptTable::nameWidth() const
{
    return m_nameChars;
}

QByteArray ReceiptTable::head()
{
    return print(m_head, false);
}

QByteArray ReceiptTable::row(const Row& row)
{
    return print(encode(row), false);
}

// head() and row() both pass bold as false.
QByteArray ReceiptTable::print(const Encoded& e, bool bold)
{
    const Style left { Align::Left, bold };
    const Style numbers { Align::Right, bold };
    switch (m_layout) {
    case Layout::Grid:
        return m_gen.row({ EscPosGenerator::Column { e.name, m_grid.name, left },
                           EscPosGenerator::Column { e.qty, m_grid.qty, numbers },
                           EscPosGenerator::Column { e.up, m_grid.up, numbers },
                           EscPosGenerator::Column { e.tp, m_grid.tp, numbers } });
    // With the 48-character example, qty takes 28..31, up 32..39 and tp 40..48, so the last column
    // ends at the line's end.
    case Layout::Fitted: {
        const int qtyFrom = m_nameChars + 1;
        const int upFrom = qtyFrom + m_qtyChars + 1;
        const int tpFrom = upFrom + m_upChars + 1;
        return m_gen.placedRow({ Placed { e.name, 0, dots(m_nameChars), left },
                                 Placed { e.qty, dots(qtyFrom), dots(qtyFrom + m_qtyChars), numbers },
                                 Placed { e.up, dots(upFrom), dots(upFrom + m_upChars), numbers },
                                 Placed { e.tp, dots(tpFrom), dots(tpFrom + m_tpChars), numbers } });
    }
    case Layout::Stacked: {
        // In stream order: the generator follows the printer's style as it writes.
        QByteArray out = m_gen.placedRow({ Placed { e.name, 0, dots(m_gen.charsPerLine()), left } });
        out += numbersRow(e, numbers);
        return out;
    }
    }
    // Reached only for a value outside the three layouts.
    return {};
}

// Example: on a 32-character line with qty 3, up 9 and tp 10, the numbers need 24, which fits. tp
// takes 22..32, up 12..21 and qty 8..11, right-aligned against the line's end.
QByteArray ReceiptTable::numbersRow(const Encoded& e, Style style)
{
    const int line = m_gen.charsPerLine();
    if (m_qtyChars + m_upChars + m_tpChars + 2 <= line) {
        const int tpFrom = line - m_tpChars;
        const int upFrom = tpFrom - 1 - m_upChars;
        const int qtyFrom = upFrom - 1 - m_qtyChars;
        return m_gen.placedRow({ Placed { e.qty, dots(qtyFrom), dots(qtyFrom + m_qtyChars), style },
                                 Placed { e.up, dots(upFrom), dots(upFrom + m_upChars), style },
                                 Placed { e.tp, dots(tpFrom), dots(line), style } });
    }
    // Numbers too long to stand side by side: each gets a line of its own.
    QByteArray out;
    // Each number is right-aligned across the whole line, one line each.
    for (const QByteArray* number : { &e.qty, &e.up, &e.tp })
        out += m_gen.placedRow({ Placed { *number, 0, dots(line), style } });
    return out;
}
