/*
 * Formats the item list's expiry entry on each edit. It strips the dashes, checks the digit count
 * and the month and day against the calendar, puts the dashes back and moves the caret to match. A
 * refused edit gives back the previous text and caret. isValidDate is a separate check on a
 * finished yyyy-MM-dd text.
 */
#include "items/edit_expire_date.h"

#include "items/expire_date_input.h"

#include <QDate>
#include <QRegularExpression>

EditExpireDateFormatter::Value EditExpireDateFormatter::formatEditUpdate(const QString& previous, int previousCaret,
                                                                         const QString& next, int nextCaret)
{
    const Value kept { previous, qBound(0, previousCaret, int(previous.size())) };
    QString d = next;
    d.remove(u'-');
    for (const QChar c : d) {
        if (c < u'0' || c > u'9')
            return kept;
    }
    if (d.size() > 8)
        return kept;
    // Up to four digits are only a year: no dash, and the caret goes to the end whatever nextCaret
    // was.
    if (d.size() <= 4)
        return { d, int(d.size()) };
    const int month = d.mid(4, 2).toInt();
    if (d.size() >= 6 && (month < 1 || month > 12))
        return kept;
    int lastDay = 31;
    if (d.size() >= 7) {
        lastDay = calendar::daysInMonth(d.left(4).toInt(), month);
        const QChar c = d.at(6);
        // Seven digits "2026025" become "20260205", and that day is then checked like any
        // eight-digit entry.
        if (c >= u'4') {
            // A day starting with 4 to 9 can only be that one digit.
            d = d.left(6) + u'0' + c;
        } else if (c == u'3' && lastDay < 30) {
            // A day starting with 3 is refused at once in a month with fewer than 30 days, so
            // "2026023" is refused in February.
            return kept;
        }
    }
    if (d.size() == 8) {
        const int day = d.mid(6, 2).toInt();
        if (day < 1 || day > lastDay)
            return kept;
    }
    const QString text = d.size() <= 6 ? d.left(4) + u'-' + d.mid(4) : d.left(4) + u'-' + d.mid(4, 2) + u'-' + d.mid(6);
    // The caret is taken as an index among the digits and moved past each dash before it: 5
    // becomes 6 and 7 becomes 9. The result is then clamped to the text.
    int p = nextCaret < 0 ? int(text.size()) : nextCaret;
    if (p > 4)
        ++p;
    if (p > 6)
        ++p;
    return { text, qBound(0, p, int(text.size())) };
}

bool EditExpireDateFormatter::isValidDate(const QString& text)
{
    static const QRegularExpression shape(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const auto m = shape.match(text);
    return m.hasMatch() && QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()).isValid();
}
