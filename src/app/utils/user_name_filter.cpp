/*
 * Accepts text made of ASCII letters, digits and single blanks that does not start with a blank:
 * "Ab 1 " passes, while " Ab" and "Ab  1" fail.
 */
#include "utils/user_name_filter.h"

bool UserNameFilter::accepts(const QString& text)
{
    if (text.isEmpty())
        return true;
    if (text.front() == QLatin1Char(' '))
        return false;
    QChar previous;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        const bool letterOrDigit = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
        if (!letterOrDigit && c != QLatin1Char(' '))
            return false;
        if (c == QLatin1Char(' ') && previous == QLatin1Char(' '))
            return false;
        previous = c;
    }
    return true;
}
