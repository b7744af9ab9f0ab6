/*
 * Builds the text of one cash record as labelled lines joined by line feeds, builds a history id
 * from a user name and a time, and reads a labelled value back out of record text. Writing and
 * reading agree only through the label words and the ": " separator used here.
 */
#include "common/cash_record.h"

#include <QLocale>
#include <QStringList>

const QString CashRecord::kCashOut = QStringLiteral("Cash Out");
const QString CashRecord::kCashIn = QStringLiteral("Cash In");

QString CashRecord::text(const QDateTime& at, const QString& name, const QString& mobile, double total, bool cashOut,
                         const QString& reason)
{
    // The C locale keeps "AM"/"PM" whatever the machine's language.
    const QString when = QLocale::c().toString(at, QStringLiteral("yyyy-MM-dd hh:mm AP"));
    // The amount is printed as its absolute value, so a total of -12.5 gives "Amount: 12.50"; the
    // direction is carried only by the Type line.
    const QStringList lines { when,
                              QStringLiteral("Name: ") + name,
                              QStringLiteral("Mobile: ") + mobile,
                              QStringLiteral("Amount: ") + QString::number(qAbs(total), 'f', 2),
                              QStringLiteral("Type: ") + typeWord(cashOut),
                              QStringLiteral("Reason: ") + reason.trimmed() };
    return lines.join(QLatin1Char('\n'));
}

QString CashRecord::histId(const QString& userName, const QDateTime& at)
{
    // No separator stands between the two parts: "ana" at 42 ms after the epoch gives "ana42".
    return userName + QString::number(at.toMSecsSinceEpoch());
}

QString CashRecord::findLineValue(const QString& text, const QString& label)
{
    const QString prefix = label + QLatin1Char(':');
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        // The colon is part of the prefix, so the label "Type" does not match a line such as
        // "Typed: x". The value starts after the first colon of the line, so "Reason: a:b" gives
        // "a:b".
        if (trimmed.startsWith(prefix))
            return trimmed.mid(trimmed.indexOf(QLatin1Char(':')) + 1).trimmed();
    }
    return {};
}
