#include "esc_pos_renderer.h"

#include <QFont>
#include <QPainter>

namespace {
constexpr int charDots = 12;
constexpr int lineHeight = 24;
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
        char c;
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
    QString current;
    bool currentBold = false;
    const int cols = m_dots / charDots;
    const auto endLine = [&] {
        m_lines.append(current);
        m_bold.append(currentBold);
        current.clear();
        currentBold = false;
        ++line;
        x = 0;
    };
    int i = 0;
    const auto need = [&](int n) { return i + n <= s.size(); };
    while (i < s.size()) {
        const uchar b = uchar(s[i]);
        if (b == 0x1B && need(2)) {
            const char cmd = s[i + 1];
            if (cmd == '@') {
                bold = false;
                i += 2;
            } else if (cmd == '$' && need(4)) {
                x = uchar(s[i + 2]) | (uchar(s[i + 3]) << 8);
                i += 4;
            } else if (cmd == 'a' && need(3)) {
                i += 3; // placement comes from ESC $
            } else if (cmd == 'E' && need(3)) {
                bold = s[i + 2] != 0;
                i += 3;
            } else if (cmd == '3' && need(3)) {
                i += 3; // line spacing: stripes are drawn back to back below
            } else if (cmd == '2') {
                i += 2;
            } else if (cmd == '*' && need(5) && s[i + 2] == 33) {
                // 24-dot double density: each column is 3 bytes, top bit first.
                const int width = uchar(s[i + 3]) | (uchar(s[i + 4]) << 8);
                i += 5;
                if (!need(width * 3)) {
                    m_error = "short bit image stripe";
                    return false;
                }
                QImage img(width, 24, QImage::Format_Mono);
                img.fill(0);
                for (int x = 0; x < width; ++x)
                    for (int y = 0; y < 24; ++y)
                        if (uchar(s[i + x * 3 + y / 8]) & (0x80 >> (y % 8)))
                            img.setPixel(x, y, 1);
                i += width * 3;
                rasters.append(Raster { line * lineHeight + extraHeight, img, (m_dots - width) / 2 });
                // The stripe's own line feed follows and takes one text line; the rest is extra.
                extraHeight += 24 - lineHeight;
            } else if (cmd == 'd' && need(3)) {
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
            cutAt.append(line);
            ++m_cuts;
            i += 3;
        } else if (b == 0x1D && need(8) && s[i + 1] == 'v' && s[i + 2] == '0') {
            const int bytesPerRow = uchar(s[i + 4]) | (uchar(s[i + 5]) << 8);
            const int height = uchar(s[i + 6]) | (uchar(s[i + 7]) << 8);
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
            rasters.append(Raster { line * lineHeight + extraHeight, img, 0 });
            extraHeight += height;
        } else if (b == '\n') {
            endLine();
            ++i;
        } else if (b >= 0x20) {
            const int col = x / charDots;
            if (col < cols) {
                if (current.size() <= col)
                    current = current.leftJustified(col + 1, ' ');
                current[col] = QChar::fromLatin1(char(b));
            }
            currentBold = currentBold || bold;
            glyphs.append(Glyph { x, line, char(b), bold });
            x += charDots;
            ++i;
        } else {
            m_error = QString("unexpected byte %1 at %2").arg(b).arg(i);
            return false;
        }
    }
    if (!current.isEmpty())
        endLine();

    m_image = QImage(m_dots, std::max(1, line * lineHeight + extraHeight), QImage::Format_RGB32);
    m_image.fill(Qt::white);
    QPainter p(&m_image);
    QFont font("DejaVu Sans Mono");
    font.setPixelSize(20);
    for (const Glyph& g : glyphs) {
        font.setBold(g.bold);
        p.setFont(font);
        p.drawText(QRect(g.x, g.line * lineHeight, charDots, lineHeight), Qt::AlignCenter, QString(QChar::fromLatin1(g.c)));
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
