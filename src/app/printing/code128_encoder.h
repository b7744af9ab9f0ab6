#pragma once

#include "core_export.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

/// Code 128 through zint: the encoder picks code sets A, B and C itself (a run of digits goes to
/// set C), with no escape sequences and no HIBC. Only the bars are produced, never text.
class CORVANTA_CORE_EXPORT Code128Encoder
{
public:
    /// The symbol's modules from the start character to the end of the stop pattern, true for a
    /// bar; no quiet zone. Throws PrintError when the text can't be encoded (empty, or a character
    /// outside Latin-1).
    static QList<bool> modules(const QString& code);

    /// A white image of `size` with the bars in black across its whole width and height. Each module
    /// is width / module count pixels wide; bar edges are rounded to whole pixels. Throws PrintError.
    static QImage render(const QString& code, QSize size);

    /// The same drawing from modules already encoded.
    static QImage renderModules(const QList<bool>& modules, QSize size);
};
