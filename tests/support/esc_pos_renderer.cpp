/*
 * Replays a byte stream of ESC/POS printer commands into a picture and a list of text lines, so a
 * test can see what a receipt printer would print. render walks the bytes once. Printable bytes
 * become glyphs on a grid of 12-dot columns and 24-dot lines, image commands become rasters, cuts
 * become marked lines, and state commands set bold, alignment and code page. It also records the
 * commands met, glyphs running past the width or onto one another, and cuts. An unknown command, a
 * short image or a stray control byte stops it with m_error set.
 */
#include "esc_pos_renderer.h"

#include <QFont>
#include <QPainter>

namespace {
constexpr int charDots = 12;
constexpr int lineHeight = 24;

// For code page 16, bytes 0x80 to 0x9F map through the table; every other byte, on any code page,
// reads as Latin-1.
QChar decode(uchar b, int codePage)
{
    if (codePage == 16 && b >= 0x80 && b <= 0x9F) {
        static const char16_t high[32]
            = { 0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178 };
        return QChar(high[b - 0x80]);
    }
    return QChar::fromLatin1(char(b));
}
} // namespace

EscPosRenderer::EscPosRenderer(int lineDots)
    : m_dots(lineDots)
{
}

bool EscPosRenderer::render(const QByteArray& s)
{
    struct Glyph
    {
        int x;
        int line;
        QChar c;
        bool bold;
    };
    struct Raster
    {
        int y;
        QImage image;
        int x = 0;
    };
    QList<Glyph> glyphs;
    QList<Raster> rasters;
    QList<int> cutAt;
    int x = 0;
    int line = 0;
    int extraHeight = 0; // raster images take more than one line
    bool bold = false;
    int align = 0;
    bool currentBold = false;
    int lineStart = 0; // first glyph of the current line
    int placements = 0; // ESC $ on the current line
    // 0 means no alignment, -1 follows ESC $ 0 until the line's first character takes the
    // alignment then in force, and any other value is that alignment; a line never placed with ESC
    // $ 0 stays unaligned.
    int alignOfLine = 0;
    const int cols = m_dots / charDots;
    const auto endLine = [&] {
        // One text placed at the start of the line is aligned by the printer.
        if (placements <= 1 && alignOfLine != 0 && lineStart < glyphs.size()) {
            int right = 0;
            for (int g = lineStart; g < glyphs.size(); ++g)
                right = std::max(right, glyphs[g].x + charDots);
            const int room = m_dots - right;
            // Centring snaps down to whole columns: on a 576-dot line whose last glyph ends at
            // 108, room is 468 and half of it, 234, becomes 228; any alignment other than 1 moves
            // the text the full 468 to the right edge.
            const int shift = alignOfLine == 1 ? room / 2 / charDots * charDots : room;
            for (int g = lineStart; g < glyphs.size(); ++g)
                glyphs[g].x += shift;
        }
        QString text;
        QList<QPair<int, int>> taken;
        for (int g = lineStart; g < glyphs.size(); ++g) {
            const Glyph& glyph = glyphs[g];
            // Each glyph reaching past the line width counts as an overflow, and each earlier
            // glyph on this line whose span it crosses counts as an overlap; both are still
            // painted.
            if (glyph.x + charDots > m_dots)
                ++m_overflows;
            for (const auto& [from, to] : taken) {
                if (glyph.x < to && glyph.x + charDots > from)
                    ++m_overlaps;
            }
            taken.append({ glyph.x, glyph.x + charDots });
            // The text keeps one character per column, padded with spaces; a glyph past the last
            // column is left out of the text but still painted, and a later glyph in a column
            // replaces an earlier one.
            const int col = glyph.x / charDots;
            if (col < cols) {
                if (text.size() <= col)
                    text = text.leftJustified(col + 1, ' ');
                text[col] = glyph.c;
            }
        }
        m_lines.append(text);
        // m_lines and m_bold grow together, one entry per line; a line is bold when any of its
        // glyphs is.
        m_bold.append(currentBold);
        currentBold = false;
        lineStart = int(glyphs.size());
        placements = 0;
        alignOfLine = 0;
        ++line;
        x = 0;
    };
    int i = 0;
    // need(n) is true when n bytes remain from i on.
    const auto need = [&](int n) { return i + n <= s.size(); };
    while (i < s.size()) {
        const uchar b = uchar(s[i]);
        if (b == 0x1B && need(2)) {
            const char cmd = s[i + 1];
            if (cmd == '@') {
                bold = false;
                align = 0;
                m_commands << "ESC @";
                i += 2;
            } else if (cmd == 't' && need(3)) {
                m_codePage = uchar(s[i + 2]);
                m_commands << QString("ESC t %1").arg(m_codePage);
                i += 3;
            } else if (cmd == '$' && need(4)) {
                // Little-endian dot position: the bytes 0x30 and 0x01 give 48 + 256 = 304.
                x = uchar(s[i + 2]) | (uchar(s[i + 3]) << 8);
                ++placements;
                alignOfLine = x == 0 ? -1 : 0; // settled by the alignment in force at the first character
                i += 4;
            } else if (cmd == 'a' && need(3)) {
                align = s[i + 2];
                i += 3;
            } else if (cmd == 'E' && need(3)) {
                bold = s[i + 2] != 0;
                i += 3;
            } else if (cmd == '3' && need(3)) {
                m_commands << "ESC 3";
                i += 3; // line spacing: stripes are drawn back to back below
            } else if (cmd == '2') {
                m_commands << "ESC 2";
                i += 2;
            } else if (cmd == '*' && need(5) && s[i + 2] == 33) {
                // 24-dot double density: each column is 3 bytes, top bit first.
                const int width = uchar(s[i + 3]) | (uchar(s[i + 4]) << 8);
                m_commands << "ESC * 33";
                i += 5;
                if (!need(width * 3)) {
                    m_error = "short bit image stripe";
                    return false;
                }
                QImage img(width, 24, QImage::Format_Mono);
                img.fill(0);
                // Pixel (x, y) comes from byte x × 3 + y / 8 of the column data, bit 0x80 >> y %
                // 8; for y = 10 that is the column's second byte, mask 0x20.
                for (int x = 0; x < width; ++x)
                    for (int y = 0; y < 24; ++y)
                        if (uchar(s[i + x * 3 + y / 8]) & (0x80 >> (y % 8)))
                            img.setPixel(x, y, 1);
                i += width * 3;
                // The stripe is centred: a 200-dot stripe on a 576-dot line starts at 188.
                rasters.append(Raster { line * lineHeight + extraHeight, img, (m_dots - width) / 2 });
                // The stripe's own line feed follows and takes one text line; the rest is extra.
                extraHeight += 24 - lineHeight;
            } else if (cmd == 'd' && need(3)) {
                m_commands << QString("ESC d %1").arg(uchar(s[i + 2]));
                // ESC d n feeds n lines, and each feed ends the current line.
                for (int n = 0; n < uchar(s[i + 2]); ++n)
                    endLine();
                i += 3;
            } else {
                m_error = QString("unknown ESC command at %1").arg(i);
                return false;
            }
        } else if (b == 0x1C && need(2) && s[i + 1] == '.') {
            i += 2;
        } else if (b == 0x1D && need(3) && s[i + 1] == 'V') {
            m_commands << QString("GS V %1").arg(uchar(s[i + 2]));
            // The cut is kept as the current line index and is drawn across the top of that line.
            cutAt.append(line);
            ++m_cuts;
            i += 3;
        } else if (b == 0x1D && need(8) && s[i + 1] == 'v' && s[i + 2] == '0') {
            // Bytes 4–5 give the bytes per row and bytes 6–7 the row count, both little-endian;
            // byte 3 is not read.
            const int bytesPerRow = uchar(s[i + 4]) | (uchar(s[i + 5]) << 8);
            const int height = uchar(s[i + 6]) | (uchar(s[i + 7]) << 8);
            m_commands << "GS v 0";
            i += 8;
            if (!need(bytesPerRow * height)) {
                m_error = "short raster image";
                return false;
            }
            QImage img(bytesPerRow * 8, height, QImage::Format_Mono);
            img.fill(0);
            for (int y = 0; y < height; ++y)
                for (int bx = 0; bx < bytesPerRow; ++bx)
                    img.scanLine(y)[bx] = uchar(s[i + y * bytesPerRow + bx]);
            i += bytesPerRow * height;
            // Placed at the left edge; its full height is added below the lines counted so far.
            rasters.append(Raster { line * lineHeight + extraHeight, img, 0 });
            extraHeight += height;
        } else if (b == '\n') {
            endLine();
            ++i;
        } else if (b >= 0x20 && b != 0x7F) {
            if (alignOfLine == -1)
                alignOfLine = align;
            currentBold = currentBold || bold;
            glyphs.append(Glyph { x, line, decode(b, m_codePage), bold });
            x += charDots;
            ++i;
        } else {
            m_error = QString("unexpected byte %1 at %2").arg(b).arg(i);
            return false;
        }
    }
    // Text that no line feed ended still becomes the last line.
    if (lineStart < glyphs.size())
        endLine();

    // The height is at least one dot, so an empty stream still gives a valid image.
    m_image = QImage(m_dots, std::max(1, line * lineHeight + extraHeight), QImage::Format_RGB32);
    m_image.fill(Qt::white);
    QPainter p(&m_image);
    QFont font("DejaVu Sans Mono");
    font.setPixelSize(20);
    for (const Glyph& g : glyphs) {
        font.setBold(g.bold);
        p.setFont(font);
        p.drawText(QRect(g.x, g.line * lineHeight, charDots, lineHeight), Qt::AlignCenter, QString(g.c));
    }
    for (const Raster& r : rasters) {
        QImage img = r.image;
        img.invertPixels(); // 1 bits print black
        p.drawImage(r.x, r.y, img);
    }
    p.setPen(QPen(Qt::gray, 1, Qt::DashLine));
    for (int l : cutAt)
        p.drawLine(0, l * lineHeight, m_dots, l * lineHeight);
    return true;
}
