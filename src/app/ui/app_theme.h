#pragma once

#include <QColor>

class QApplication;

/// The program's colours and the style sheet that puts them on every widget, with the edge and shade of every
/// dialog (DialogFrame).
class AppTheme
{
public:
    static void apply(QApplication& app);

    static QColor navBackground() { return QColor(0x10, 0x2e, 0x38); }
    static QColor navText() { return QColor(0xc9, 0xdd, 0xe0); }
    static QColor navMutedText() { return QColor(0x86, 0xa6, 0xad); }
    static QColor navHover() { return QColor(0x1a, 0x40, 0x4b); }
    static QColor accent() { return QColor(0x1f, 0xa8, 0x93); }
    static QColor accentText() { return QColor(0xff, 0xff, 0xff); }
    static QColor pageBackground() { return QColor(0xf2, 0xf5, 0xf7); }
    static QColor cardBorder() { return QColor(0xdf, 0xe6, 0xeb); }
    static QColor titleText() { return QColor(0x17, 0x2a, 0x33); }
    static QColor mutedText() { return QColor(0x66, 0x78, 0x84); }
    static QColor menuButtonGrey() { return QColor(0x6b, 0x77, 0x80); }
};
