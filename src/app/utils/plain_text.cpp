/*
 * Filters text one code point at a time: it either drops control characters or, for single-line
 * text, turns tabs and line breaks into blanks first.
 */
#include "utils/plain_text.h"

#include <QChar>

bool PlainText::isControl(char32_t c)
{
    // C0, DEL and C1 are decided by range before the category lookup.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return true;
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

bool PlainText::isBreakingSpace(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

namespace {

QString filtered(const QString& text, bool breaksAsSpaces)
{
    QString out;
    out.reserve(text.size());
    // Works on UCS-4, so a surrogate pair is judged as one character.
    for (const char32_t c : text.toUcs4()) {
        // Breaks are tested first because each of them is also a control; "a\tb" becomes "a b"
        // here but "ab" without the flag.
        if (breaksAsSpaces && PlainText::isBreakingSpace(c))
            out.append(QLatin1Char(' '));
        else if (!PlainText::isControl(c))
            out.append(QString::fromUcs4(&c, 1));
    }
    return out;
}

} // namespace

QString PlainText::withoutControls(const QString& text)
{
    return filtered(text, false);
}

QString PlainText::singleLine(const QString& text)
{
    return filtered(text, true);
}
