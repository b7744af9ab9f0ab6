#pragma once

#include "core_export.h"
#include "printing/esc_pos_generator.h"
#include "printing/receipt_content.h"

#include <QByteArray>
#include <QList>
#include <QString>

/// The item table of a receipt: a name column and the quantity, unit price and total price columns.
///
/// A number is never broken over two lines. When every number of the receipt fits its column of the
/// grid, the grid is kept, so a receipt that fits prints as it always did. Otherwise each number column
/// is exactly as wide as its widest value and the name column takes what is left; when that would leave
/// the name fewer than a third of the line, every name goes on lines of its own across the paper with
/// its numbers on the line below. Names wrap at blanks.
class CORVANTA_CORE_EXPORT ReceiptTable
{
public:
    struct Row
    {
        QString name;
        QString qty;
        QString up;
        QString tp;
    };

    enum class Layout {
        Grid, // the grid widths as given
        Fitted, // number columns as wide as their values, the name column takes the rest
        Stacked, // the name on its own lines, the numbers below it
    };

    /// The layout is chosen for the head and all rows together, so the columns line up.
    ReceiptTable(EscPosGenerator& generator, const ReceiptGridWidths& grid, const Row& head, const QList<Row>& rows);

    Layout layout() const { return m_layout; }
    /// Characters the name column holds (the whole line when stacked).
    int nameWidth() const;

    QByteArray head();
    QByteArray row(const Row& row);

    /// The fewest characters the name column keeps beside the numbers: a third of the line.
    static int nameFloor(const EscPosGenerator& generator) { return generator.charsPerLine() / 3; }

private:
    struct Encoded
    {
        QByteArray name;
        QByteArray qty;
        QByteArray up;
        QByteArray tp;
    };
    static Encoded encode(const Row& row);
    QByteArray print(const Encoded& row, bool bold);
    QByteArray numbersRow(const Encoded& row, EscPosGenerator::Style style);

    EscPosGenerator& m_gen;
    ReceiptGridWidths m_grid;
    Encoded m_head;
    Layout m_layout = Layout::Grid;
    int m_qtyChars = 0;
    int m_upChars = 0;
    int m_tpChars = 0;
    int m_nameChars = 0;
};
