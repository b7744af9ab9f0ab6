#pragma once

#include "core_export.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

/// Builds ESC/POS byte streams for thermal receipt printers on a 12-unit column grid.
///
/// Every text is placed with an absolute position (ESC $) so that columns line up whatever the
/// printer's own tab stops are. Alignment and emphasis are switched only when they change, and the
/// generator remembers the printer's current style for that.
///
/// Texts are cleaned of control characters and encoded for code page WPC1252, which the generator
/// selects on reset: nothing that comes from data can become a printer command, and only the
/// generator's own line feeds end a line. A text longer than its line or column wraps at blanks; a
/// word longer than the whole line or column is the only thing ever broken.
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

    /// A column of a grid row, `width` units wide.
    struct Column
    {
        QByteArray text; // already encoded
        int width = 0; // grid units
        Style style;
    };

    /// A column placed by dots: its text is aligned between `from` and `to`.
    struct PlacedColumn
    {
        QByteArray text; // already encoded
        double from = 0;
        double to = 0;
        Style style;
    };

    static constexpr int gridUnits = 12;
    static constexpr int charDots = 12;
    static constexpr int columnGap = 5;
    /// ESC t 16: the printer's WPC1252 table, which holds every Latin-1 letter.
    static constexpr int codePageWpc1252 = 16;

    explicit EscPosGenerator(Paper paper);

    Paper paper() const { return m_paper; }
    int lineDots() const;
    int charsPerLine() const;

    /// ESC @, then the code page the texts are encoded for (ESC t); the printer's plain style.
    QByteArray reset();
    /// One text across the whole line, ended by a line feed; wraps at blanks onto further lines.
    /// Line breaks in the text are read as blanks.
    QByteArray text(const QString& text);
    QByteArray text(const QString& text, Style style);
    /// A text of several lines (CR, LF or CR LF between them): each line printed as by text().
    QByteArray textBlock(const QString& text, Style style);
    /// One row of columns whose widths add up to 12; text longer than its column continues in the
    /// same column on following lines. Throws PrintError for a row that does not fit the grid.
    QByteArray row(const QList<Column>& columns);
    /// One row of columns placed by dots, wrapping like row().
    QByteArray placedRow(const QList<PlacedColumn>& columns);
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
    /// Where a grid column that starts after `start` units begins, and where the text of one that
    /// ends after `end` units ends, in dots.
    double gridFrom(int start) const;
    double gridTo(int end) const;

    /// The lines a text block prints, as text: broken where the text breaks its lines, each line without control
    /// characters (tabs become blanks). What shows a printed text on screen shows it this way.
    static QStringList printedLines(const QString& text);
    /// WPC1252 bytes for the printer, control characters left out (line breaks and tabs become blanks).
    /// Typographic characters get their plain equivalents; any other character the code page can't
    /// show becomes "?" so one odd letter never stops a receipt.
    static QByteArray encode(const QString& text);
    /// Lines of at most `width` characters, broken at blanks; a word longer than `width` is cut into
    /// pieces of `width`. A text that fits comes back unchanged as the only line.
    static QList<QByteArray> wrapWords(const QByteArray& text, int width);

private:
    QByteArray placedText(const QByteArray& encoded, Style style, double from, double to, bool wholeLine);
    QByteArray switchStyle(Style style);

    Paper m_paper;
    Style m_current;
};
