#pragma once

#include "core_export.h"

#include <QString>

/// Text from data (item names, shop texts, scanned codes) on its way to a device that reads some
/// characters as commands: a thermal printer takes ESC, GS or a line feed as the start of a command, and
/// a window that receives typed keys takes them as keys. Such characters never pass.
class CORVANTA_CORE_EXPORT PlainText
{
public:
    /// C0 and C1 controls, DEL, line and paragraph separators and format characters (zero-width
    /// characters, bidirectional overrides, the soft hyphen).
    static bool isControl(char32_t c);
    /// Tab, the line breaks (CR, LF, VT, FF, NEL) and the line and paragraph separators.
    static bool isBreakingSpace(char32_t c);

    /// The text without control characters.
    static QString withoutControls(const QString& text);
    /// The text with tabs and line breaks turned into blanks and other control characters left out,
    /// so that words on either side of a break stay apart.
    static QString singleLine(const QString& text);
};
