/*
 * Holds the add form's expiry rules. formatEditUpdate lays typed digits out as yyyy-MM-dd and
 * refuses impossible months and days. handleChanged judges the settled text and completes a bare
 * year and month to that month's last day. calendar::daysInMonth is the calendar lookup used by
 * both this formatter and the item list's.
 */
#include "items/expire_date_input.h"

#include <QDate>
#include <QRegularExpression>

int calendar::daysInMonth(int year, int month)
{
    // Asks Qt for the length of the month that holds the given first day, so leap years come out
    // right: 2024, 2 gives 29.
    return QDate(year, month, 1).daysInMonth();
}

QString ExpireDateFormatter::formatEditUpdate(const QString& previous, const QString& next)
{
    QString d = next;
    d.remove(u'-');
    for (const QChar c : d) {
        if (c < u'0' || c > u'9')
            return previous;
    }
    if (d.size() > 8)
        return previous;
    // The month is checked only once both of its digits are in, so the five digits "20261" pass
    // and show as "2026-1".
    if (d.size() >= 6) {
        const int month = d.mid(4, 2).toInt();
        if (month < 1 || month > 12)
            return previous;
    }
    int lastDay = 31;
    if (d.size() >= 7) {
        const int year = d.left(4).toInt();
        const int month = d.mid(4, 2).toInt();
        lastDay = calendar::daysInMonth(year, month);
        const QChar c = d.at(6);
        // "2026013" stays "2026-01-3" because a 3 may begin 30 or 31. A day of 4 to 9 is padded as
        // in the item list's entry.
        if (c > u'3') {
            // A first day digit above 3 can only be a one-digit day.
            d = d.left(6) + u'0' + c;
        } else if (c == u'3' && lastDay < 30) {
            return previous;
        }
    }
    if (d.size() == 8) {
        const int day = d.mid(6, 2).toInt();
        if (day < 1 || day > lastDay)
            return previous;
    }
    if (d.size() <= 4)
        return d;
    if (d.size() <= 6)
        return d.left(4) + u'-' + d.mid(4);
    return d.left(4) + u'-' + d.mid(4, 2) + u'-' + d.mid(6);
}

ExpireDateChange ExpireDateEntry::handleChanged(const QString& text)
{
    static const QRegularExpression yearMonth(QStringLiteral("^(\\d{4})-(\\d{2})$"));
    static const QRegularExpression fullDate(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const QString t = text.trimmed();
    ExpireDateChange out;
    out.text = text;
    if (const auto m = yearMonth.match(t); m.hasMatch()) {
        const int year = m.captured(1).toInt();
        const int month = m.captured(2).toInt();
        const QDate first(year, month, 1);
        if (first.isValid()) {
            // "2026-02" becomes "2026-02-28" and "2024-02" becomes "2024-02-29". A month such as
            // 13 skips this, leaving the text as typed with valid false.
            out.text = QStringLiteral("%1-%2-%3")
                           .arg(m.captured(1))
                           .arg(month, 2, 10, QLatin1Char('0'))
                           .arg(first.daysInMonth(), 2, 10, QLatin1Char('0'));
            out.selectDay = true;
            out.valid = true;
            return out;
        }
        out.valid = false;
        return out;
    }
    if (t.isEmpty()) {
        out.valid = true;
        return out;
    }
    if (const auto m = fullDate.match(t); m.hasMatch()) {
        out.valid = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()).isValid();
        return out;
    }
    out.valid = false;
    return out;
}
