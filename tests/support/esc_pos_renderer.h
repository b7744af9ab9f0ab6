#pragma once

#include <QByteArray>
#include <QImage>
#include <QStringList>

/// Draws an ESC/POS stream the way a thermal printer would, so a person can look at a receipt and a
/// test can read it back. Knows the commands our generator writes: ESC @, ESC $, ESC a, ESC E,
/// FS ., ESC d, ESC 3, ESC 2, ESC * 33 (centred), GS V and GS v 0; anything else is an error.
class EscPosRenderer
{
public:
    explicit EscPosRenderer(int lineDots);

    /// False (with error()) when the stream holds a command the renderer does not know.
    bool render(const QByteArray& stream);

    QImage image() const { return m_image; }
    /// One text per printed line, characters placed at their dot position / 12.
    QStringList lines() const { return m_lines; }
    /// Which text lines were printed bold (a character of the line was bold).
    QList<bool> boldLines() const { return m_bold; }
    int cuts() const { return m_cuts; }
    QString error() const { return m_error; }

private:
    int m_dots;
    QImage m_image;
    QStringList m_lines;
    QList<bool> m_bold;
    int m_cuts = 0;
    QString m_error;
};
