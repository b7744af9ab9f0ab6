#pragma once

#include <QByteArray>
#include <QImage>
#include <QStringList>

/// Reads an ESC/POS stream the way a thermal printer would, so a person can look at a receipt and a
/// test can read it back. Knows the commands our generator writes: ESC @, ESC t, ESC $, ESC a, ESC E,
/// FS ., ESC d, ESC 3, ESC 2, ESC * 33 (centred), GS V and GS v 0; anything else, and any control
/// byte other than a line feed, is an error.
///
/// Texts are decoded for the selected code page (WPC1252 for ESC t 16, Latin-1 before any ESC t).
/// A text placed at the start of its line with centred or right alignment is aligned on the line,
/// as the printer does.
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
    /// The commands in stream order, texts, positions and styles left out: "ESC @", "ESC t 16", "ESC d 2",
    /// "GS V 0", "ESC * 33", "GS v 0", "ESC 3", "ESC 2".
    QStringList commands() const { return m_commands; }
    /// The code page of the last ESC t, -1 when none was selected.
    int codePage() const { return m_codePage; }
    /// Characters that reach past the paper's edge, and characters printed over others.
    int overflows() const { return m_overflows; }
    int overlaps() const { return m_overlaps; }
    QString error() const { return m_error; }

private:
    int m_dots;
    QImage m_image;
    QStringList m_lines;
    QList<bool> m_bold;
    QStringList m_commands;
    int m_codePage = -1;
    int m_cuts = 0;
    int m_overflows = 0;
    int m_overlaps = 0;
    QString m_error;
};
