#pragma once

#include "core/core_export.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

/// Builds ESC/POS byte streams for thermal receipt printers on a 12-unit column grid.
///
/// Every text is placed with an absolute position (ESC $) so that columns line up whatever the
/// printer's own tab stops are. Alignment and emphasis are switched only when they change, and the
/// generator remembers the printer's current style for that.
class CORVANTA_CORE_EXPORT EscPosGenerator
{
public:
    enum class Paper { Mm58, Mm80 };
    enum class Align { Left = 0, Center = 1, Right = 2 };

    struct Style
    {
        Align align = Align::Left;
        bool bold = false;
    };

    struct Column
    {
        QByteArray text; // already encoded
        int width = 0; // grid units
        Style style;
    };

    static constexpr int gridUnits = 12;
    static constexpr int charDots = 12;
    static constexpr int columnGap = 5;

    explicit EscPosGenerator(Paper paper);

    Paper paper() const { return m_paper; }
    int lineDots() const;
    int charsPerLine() const;

    /// ESC @ and the printer's plain style.
    QByteArray reset();
    /// One text across the whole line, ended by a line feed.
    QByteArray text(const QString& text);
    QByteArray text(const QString& text, Style style);
    /// One row of columns whose widths add up to 12; text longer than its column continues in the
    /// same column on following lines. Throws PrintError for a row that does not fit the grid.
    QByteArray row(const QList<Column>& columns);
    /// A line of "-" as wide as the paper.
    QByteArray rule();
    QByteArray feed(int lines);
    /// Five line feeds to bring the last line past the cutter, then a full cut.
    QByteArray cut();
    /// A raster bit image (GS v 0); pixels darker than mid-grey print. Wider images are cut at the paper width.
    QByteArray image(const QImage& image);
    QByteArray image(const QImage& image, Align align);
    /// A bit image in 24-dot double-density stripes (ESC * 33), each stripe ended by a line feed, with
    /// line spacing 0 while the stripes print (so they join without gaps) and the default after.
    /// Pixels darker than mid-grey print; a last partial stripe is padded with white; wider images
    /// are cut at the paper width.
    QByteArray stripedImage(const QImage& image, Align align);

    /// How many characters fit in a column of `width` units that starts after `start` units.
    int columnCapacity(int start, int width) const;

    /// Latin-1 bytes for the printer. Typographic characters get their plain equivalents; any other
    /// character the code page can't show becomes "?" so one odd letter never stops a receipt.
    static QByteArray encode(const QString& text);

private:
    QByteArray placedText(const QByteArray& encoded, Style style, int start, int width);
    QByteArray switchStyle(Style style);
    double gridPosition(int units) const;

    Paper m_paper;
    Style m_current;
};
