#include "printing/esc_pos_generator.h"

#include "printing/print_error.h"

#include <cmath>

namespace {

constexpr char ESC = 0x1B;
constexpr char GS = 0x1D;
constexpr char FS = 0x1C;

// Dart-style rounding (halves away from zero), which std::lround also does.
int roundDots(double v) { return int(std::lround(v)); }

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

int EscPosGenerator::lineDots() const { return m_paper == Paper::Mm58 ? 384 : 576; }

int EscPosGenerator::charsPerLine() const { return m_paper == Paper::Mm58 ? 32 : 48; }

double EscPosGenerator::gridPosition(int units) const
{
    return units == 0 ? 0.0 : double(lineDots()) * units / gridUnits - 1;
}

int EscPosGenerator::columnCapacity(int start, int width) const
{
    const double from = gridPosition(start);
    const double to = gridPosition(start + width) - columnGap;
    return int(std::floor((to - from) / charDots));
}

QByteArray EscPosGenerator::reset()
{
    m_current = Style {};
    return bytes({ ESC, '@' });
}

QByteArray EscPosGenerator::switchStyle(Style style)
{
    QByteArray out;
    if (style.align != m_current.align) {
        out += bytes({ ESC, 'a', char(style.align) });
        m_current.align = style.align;
    }
    if (style.bold != m_current.bold) {
        out += bytes({ ESC, 'E', char(style.bold ? 1 : 0) });
        m_current.bold = style.bold;
    }
    return out;
}

QByteArray EscPosGenerator::placedText(const QByteArray& encoded, Style style, int start, int width)
{
    double from = gridPosition(start);
    if (width != gridUnits) {
        const double to = gridPosition(start + width) - columnGap;
        const double length = double(encoded.size()) * charDots;
        if (style.align == Align::Right)
            from = to - length;
        else if (style.align == Align::Center)
            from = from + (to - from) / 2 - length / 2;
        if (from < 0)
            from = 0;
    }
    const int dots = roundDots(from);
    QByteArray out = bytes({ ESC, '$', dots & 0xFF, (dots >> 8) & 0xFF });
    out += switchStyle(style);
    out += bytes({ FS, '.' }); // Kanji mode off, or some printers read Latin-1 pairs as one glyph
    out += encoded;
    return out;
}

QByteArray EscPosGenerator::text(const QString& text) { return this->text(text, Style {}); }

QByteArray EscPosGenerator::text(const QString& text, Style style)
{
    return placedText(encode(text), style, 0, gridUnits) + '\n';
}

QByteArray EscPosGenerator::row(const QList<Column>& columns)
{
    int sum = 0;
    for (const Column& c : columns) {
        if (c.width < 1)
            throw PrintError(QStringLiteral("Every column needs at least one grid unit"));
        sum += c.width;
    }
    if (sum != gridUnits)
        throw PrintError(QStringLiteral("Total columns width must be equal to 12"));

    QByteArray out;
    QList<Column> rest;
    bool more = false;
    int start = 0;
    for (const Column& c : columns) {
        const int capacity = columnCapacity(start, c.width);
        QByteArray now = c.text;
        if (now.size() > capacity) {
            if (capacity < 1)
                throw PrintError(QStringLiteral("A receipt column is too narrow to hold any text"));
            rest.append(Column { now.mid(capacity), c.width, c.style });
            now.truncate(capacity);
            more = true;
        } else {
            rest.append(Column { {}, c.width, c.style });
        }
        out += placedText(now, c.style, start, c.width);
        start += c.width;
    }
    out += '\n';
    if (more)
        out += row(rest);
    return out;
}

QByteArray EscPosGenerator::rule() { return text(QString(charsPerLine(), QLatin1Char('-'))); }

QByteArray EscPosGenerator::feed(int lines)
{
    return bytes({ ESC, 'd', char(std::clamp(lines, 0, 255)) });
}

QByteArray EscPosGenerator::cut() { return QByteArray(5, '\n') + bytes({ GS, 'V', 0 }); }

QByteArray EscPosGenerator::image(const QImage& source) { return image(source, Align::Center); }

QByteArray EscPosGenerator::image(const QImage& source, Align align)
{
    const QImage img = source.convertToFormat(QImage::Format_Grayscale8);
    const int width = std::min(img.width(), lineDots());
    const int bytesPerRow = (width + 7) / 8;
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
    QString t = text;
    t.replace(QChar(0x2019), QLatin1Char('\''));
    t.replace(QChar(0x00B4), QLatin1Char('\''));
    t.replace(QChar(0x00BB), QLatin1Char('"'));
    t.replace(QChar(0x00A0), QLatin1Char(' '));
    t.replace(QChar(0x2022), QLatin1Char('.'));
    QByteArray out;
    out.reserve(t.size());
    for (auto it = t.cbegin(); it != t.cend(); ++it) {
        const char16_t c = it->unicode();
        if (c <= 0xFF) {
            out += char(c);
        } else {
            // A surrogate pair is one character on paper.
            if (QChar::isHighSurrogate(c) && it + 1 != t.cend() && (it + 1)->isLowSurrogate())
                ++it;
            out += '?';
        }
    }
    return out;
}
