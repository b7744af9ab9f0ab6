/*
 * Generates ESC/POS bytes for receipts. Texts are encoded to WPC1252, wrapped to the width of the
 * line or column, and each piece is preceded by an absolute dot position. row() turns grid units
 * into dot ranges and hands them to placedRow(). switchStyle() compares against m_current and
 * sends only changed alignment or emphasis, so reset() has to start the stream for that record to
 * match the printer. Images go out either as one raster block or as 24-dot stripes.
 */
#include "printing/esc_pos_generator.h"

#include "printing/print_error.h"
#include "utils/plain_text.h"

#include <QRegularExpression>

#include <cmath>

namespace {

constexpr char ESC = 0x1B;
constexpr char GS = 0x1D;
constexpr char FS = 0x1C;

// Dots are rounded to the nearest whole dot, halves away from zero (2.5 gives 3, -2.5 gives -3).
int roundDots(double v)
{
    return int(std::lround(v));
}

// Bytes 0x80 to 0x9F of WPC1252, which Latin-1 leaves to control characters; 0 where the table has none.
char wpc1252High(char16_t c)
{
    // Entry i stands for byte 0x80 + i, and the zero entries are bytes the code page leaves empty.
    // Callers never pass 0, because characters below 0x80 are handled before this lookup.
    static constexpr char16_t table[32]
        = { 0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
            0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
            0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178 };
    for (int i = 0; i < 32; ++i) {
        if (table[i] == c)
            return char(0x80 + i);
    }
    return 0;
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out += char(v);
    return out;
}

} // namespace

EscPosGenerator::EscPosGenerator(Paper paper)
    : m_paper(paper)
{
}

int EscPosGenerator::lineDots() const
{
    return m_paper == Paper::Mm58 ? 384 : 576;
}

int EscPosGenerator::charsPerLine() const
{
    return m_paper == Paper::Mm58 ? 32 : 48;
}

double EscPosGenerator::gridFrom(int start) const
{
    // Unit `start` of 12, one dot to the left, except that the first column starts at dot 0. On 80
    // mm paper (576 dots), start 6 gives 576 * 6 / 12 - 1 = 287.
    return start == 0 ? 0.0 : double(lineDots()) * start / gridUnits - 1;
}

double EscPosGenerator::gridTo(int end) const
{
    // On 80 mm paper, end 12 gives 576 - 1 - 5 = 570.
    return double(lineDots()) * end / gridUnits - 1 - columnGap;
}

int EscPosGenerator::columnCapacity(int start, int width) const
{
    // A full-width 80 mm column holds floor(570 / 12) = 47 characters, one fewer than
    // charsPerLine().
    return int(std::floor((gridTo(start + width) - gridFrom(start)) / charDots));
}

QByteArray EscPosGenerator::reset()
{
    // After ESC @ the printer is left-aligned and not bold, so the tracked style is reset to
    // match.
    m_current = Style {};
    return bytes({ ESC, '@', ESC, 't', codePageWpc1252 });
}

QByteArray EscPosGenerator::switchStyle(Style style)
{
    QByteArray out;
    if (style.align != m_current.align) {
        // The enum value 0, 1 or 2 is sent directly as the ESC a argument.
        out += bytes({ ESC, 'a', char(style.align) });
        m_current.align = style.align;
    }
    if (style.bold != m_current.bold) {
        out += bytes({ ESC, 'E', char(style.bold ? 1 : 0) });
        m_current.bold = style.bold;
    }
    return out;
}

QByteArray EscPosGenerator::placedText(const QByteArray& encoded, Style style, double from, double to, bool wholeLine)
{
    // A text across the whole line starts at 0 and the printer aligns it; a column's text is placed here.
    if (!wholeLine) {
        // Each byte takes charDots dots. For example, 3 right-aligned bytes in 0..570 start at 570
        // - 36 = 534.
        const double length = double(encoded.size()) * charDots;
        if (style.align == Align::Right)
            from = to - length;
        else if (style.align == Align::Center)
            from = from + (to - from) / 2 - length / 2;
        // A text wider than its column can push the start below 0, so it is held at 0.
        if (from < 0)
            from = 0;
    }
    const int dots = roundDots(from);
    // ESC $ takes the position low byte first: 534 is sent as 22, 2.
    QByteArray out = bytes({ ESC, '$', dots & 0xFF, (dots >> 8) & 0xFF });
    out += switchStyle(style);
    out += bytes({ FS, '.' }); // Kanji mode off, or some printers read pairs of high bytes as one glyph
    out += encoded;
    return out;
}

QByteArray EscPosGenerator::text(const QString& text)
{
    return this->text(text, Style {});
}

QByteArray EscPosGenerator::text(const QString& text, Style style)
{
    QByteArray out;
    // Whole-line text wraps at charsPerLine() (32 or 48), not at a column's capacity.
    for (const QByteArray& line : wrapWords(encode(text), charsPerLine()))
        out += placedText(line, style, 0, lineDots(), true) + '\n';
    return out;
}

QStringList EscPosGenerator::printedLines(const QString& text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(lineBreak);
    for (QString& line : lines)
        line = PlainText::singleLine(line);
    return lines;
}

QByteArray EscPosGenerator::textBlock(const QString& text, Style style)
{
    QByteArray out;
    for (const QString& line : printedLines(text))
        out += this->text(line, style);
    return out;
}

QByteArray EscPosGenerator::row(const QList<Column>& columns)
{
    // Widths are checked before anything is built, so a rejected row emits no bytes and leaves the
    // tracked style unchanged.
    int sum = 0;
    for (const Column& c : columns) {
        if (c.width < 1)
            throw PrintError(QStringLiteral("Every column needs at least one grid unit"));
        sum += c.width;
    }
    if (sum != gridUnits)
        throw PrintError(QStringLiteral("Total columns width must be equal to 12"));

    QList<PlacedColumn> placed;
    int start = 0;
    for (const Column& c : columns) {
        // On 58 mm paper (384 dots), widths 8 and 4 give columns 0..250 and 255..378.
        placed.append(PlacedColumn { c.text, gridFrom(start), gridTo(start + c.width), c.style });
        start += c.width;
    }
    return placedRow(placed);
}

QByteArray EscPosGenerator::placedRow(const QList<PlacedColumn>& columns)
{
    QList<QList<QByteArray>> pieces;
    qsizetype lines = 1;
    for (const PlacedColumn& c : columns) {
        const int capacity = int(std::floor((c.to - c.from) / charDots));
        // An empty text in a column too narrow for one character is allowed and prints nothing.
        if (capacity < 1 && !c.text.isEmpty())
            throw PrintError(QStringLiteral("A receipt column is too narrow to hold any text"));
        // The width is held at 1 or more, so a narrow empty column still yields one empty piece.
        pieces.append(wrapWords(c.text, std::max(capacity, 1)));
        lines = std::max(lines, pieces.last().size());
    }
    QByteArray out;
    for (qsizetype line = 0; line < lines; ++line) {
        for (qsizetype i = 0; i < columns.size(); ++i) {
            // The first line places every column; the lines below only the columns that go on.
            if (line > 0 && line >= pieces[i].size())
                continue;
            const PlacedColumn& c = columns[i];
            out += placedText(pieces[i].value(line), c.style, c.from, c.to, false);
        }
        out += '\n';
    }
    return out;
}

QList<QByteArray> EscPosGenerator::wrapWords(const QByteArray& text, int width)
{
    width = std::max(width, 1);
    if (text.size() <= width)
        return { text };
    QList<QByteArray> lines;
    QByteArray current;
    // Splitting at single blanks leaves empty words where blanks repeat, and skipping them
    // collapses each run to one blank, but only in text that needs wrapping.
    for (QByteArray word : text.split(' ')) {
        if (word.isEmpty())
            continue;
        if (!current.isEmpty() && current.size() + 1 + word.size() <= width) {
            current += ' ' + word;
            continue;
        }
        if (!current.isEmpty()) {
            lines.append(current);
            current.clear();
        }
        // A word too long for any line goes out in pieces of `width`, and its remainder starts the
        // next line. With width 4, "abcdefghij" gives "abcd", then "efgh", and "ij" carries on.
        while (word.size() > width) {
            lines.append(word.left(width));
            word = word.mid(width);
        }
        current = word;
    }
    // A text of only blanks that is longer than `width` still returns one empty line.
    if (!current.isEmpty() || lines.isEmpty())
        lines.append(current);
    return lines;
}

QByteArray EscPosGenerator::rule()
{
    return text(QString(charsPerLine(), QLatin1Char('-')));
}

QByteArray EscPosGenerator::feed(int lines)
{
    // ESC d takes one byte, so the count is held to 0..255.
    return bytes({ ESC, 'd', char(std::clamp(lines, 0, 255)) });
}

QByteArray EscPosGenerator::cut()
{
    return QByteArray(5, '\n') + bytes({ GS, 'V', 0 });
}

QByteArray EscPosGenerator::image(const QImage& source)
{
    return image(source, Align::Center);
}

QByteArray EscPosGenerator::image(const QImage& source, Align align)
{
    const QImage img = source.convertToFormat(QImage::Format_Grayscale8);
    const int width = std::min(img.width(), lineDots());
    // Bytes per row are rounded up: a 100-dot image needs 13 bytes, with the last 4 bits left
    // white.
    const int bytesPerRow = (width + 7) / 8;
    // Only the alignment changes; the printer keeps its emphasis.
    QByteArray out = switchStyle(Style { align, m_current.bold });
    out += bytes({ GS, 'v', '0', 0 });
    out += char(bytesPerRow & 0xFF);
    out += char((bytesPerRow >> 8) & 0xFF);
    out += char(img.height() & 0xFF);
    out += char((img.height() >> 8) & 0xFF);
    for (int y = 0; y < img.height(); ++y) {
        const uchar* line = img.constScanLine(y);
        for (int bx = 0; bx < bytesPerRow; ++bx) {
            uchar b = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const int x = bx * 8 + bit;
                // The leftmost pixel goes to the highest bit, and grey values below 128 print.
                if (x < width && line[x] < 128)
                    b |= uchar(0x80 >> bit);
            }
            out += char(b);
        }
    }
    return out;
}

QByteArray EscPosGenerator::stripedImage(const QImage& source, Align align)
{
    constexpr int stripeDots = 24;
    const QImage img = source.convertToFormat(QImage::Format_Grayscale8);
    const int width = std::min(img.width(), lineDots());
    QByteArray out = switchStyle(Style { align, m_current.bold });
    out += bytes({ ESC, '3', 0 });
    for (int top = 0; top < img.height(); top += stripeDots) {
        out += bytes({ ESC, '*', 33, width & 0xFF, (width >> 8) & 0xFF });
        for (int x = 0; x < width; ++x) {
            // Each dot column of a stripe is three bytes, from top to bottom, with the top pixel
            // in the highest bit of each byte.
            for (int slice = 0; slice < stripeDots / 8; ++slice) {
                uchar b = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    const int y = top + slice * 8 + bit;
                    if (y < img.height() && img.constScanLine(y)[x] < 128)
                        b |= uchar(0x80 >> bit);
                }
                out += char(b);
            }
        }
        out += '\n';
    }
    out += bytes({ ESC, '2' });
    return out;
}

QByteArray EscPosGenerator::encode(const QString& text)
{
    // These replacements run first, so these marks print as plain ASCII even where WPC1252 has a
    // glyph for them.
    QString t = PlainText::singleLine(text);
    t.replace(QChar(0x2019), QLatin1Char('\''));
    t.replace(QChar(0x00B4), QLatin1Char('\''));
    t.replace(QChar(0x00BB), QLatin1Char('"'));
    t.replace(QChar(0x00A0), QLatin1Char(' '));
    t.replace(QChar(0x2022), QLatin1Char('.'));
    QByteArray out;
    out.reserve(t.size());
    for (auto it = t.cbegin(); it != t.cend(); ++it) {
        const char16_t c = it->unicode();
        // ASCII and the upper half of Latin-1 keep their own byte values, because WPC1252 differs
        // from Latin-1 only in 0x80 to 0x9F.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out += char(c);
        } else if (const char b = wpc1252High(c)) {
            out += b;
        } else {
            // A surrogate pair is one character on paper.
            if (QChar::isHighSurrogate(c) && it + 1 != t.cend() && (it + 1)->isLowSurrogate())
                ++it;
            out += '?';
        }
    }
    return out;
}
