/*
 * Holds the widget-free rules of the employees screen: reading row numbers, turning the details
 * JSON into editable text and back, formatting history times, normalizing amount fields, and
 * building a pay record's total and procedure arguments. detailsToText and detailsToWrite work as
 * a pair: the edited text is compared with what the stored value would show, so an untouched value
 * is written back as stored. Amount reads go through Amounts, whose kMaxWholeDigits cap also
 * bounds payTotal.
 */
#include "staff/employee_rules.h"

#include "shared/amounts.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace EmployeeRules {

double numValue(const QJsonValue& value)
{
    // Any value Amounts::read gives no number for, a missing one included, becomes 0.
    return Amounts::read(value).value_or(0);
}

QString detailsToText(const QJsonValue& details)
{
    if (details.isUndefined() || details.isNull())
        return {};
    if (details.isString())
        return details.toString();
    if (details.isObject()) {
        const QJsonObject object = details.toObject();
        const QJsonValue note = object.value(QStringLiteral("note"));
        // A numeric note is printed with 17 significant digits, enough for the text to read back
        // as the same double.
        const QString noteText = note.isString() ? note.toString()
            : note.isDouble()                    ? QString::number(note.toDouble(), 'g', 17)
                                                 : QString();
        // A blank note falls through to the whole object, so {"note": " "} is shown as its
        // indented JSON rather than as a blank.
        if (!noteText.trimmed().isEmpty())
            return noteText;
        if (object.isEmpty())
            return QStringLiteral("{}");
        // Trimming drops the newline toJson writes after the closing brace.
        QString text = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented)).trimmed();
        // Qt indents by four blanks; the screen shows two.
        QStringList lines = text.split(QLatin1Char('\n'));
        for (QString& line : lines) {
            int blanks = 0;
            while (blanks < line.size() && line.at(blanks) == QLatin1Char(' '))
                ++blanks;
            // Halving each line's run of leading blanks turns Qt's four-blank steps into two:
            // eight blanks become four, four become two.
            line = QString(blanks / 2, QLatin1Char(' ')) + line.mid(blanks);
        }
        return lines.join(QLatin1Char('\n'));
    }
    if (details.isArray())
        return QString::fromUtf8(QJsonDocument(details.toArray()).toJson(QJsonDocument::Compact));
    if (details.isBool())
        return details.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Only a number is left by this point; it is printed with 17 significant digits.
    return QString::number(details.toDouble(), 'g', 17);
}

QJsonObject detailsToWrite(const QString& text, const QJsonValue& stored)
{
    // When the text equals what the stored object shows, the whole object is kept with all its
    // keys instead of being reduced to a single note.
    if (stored.isObject() && text == detailsToText(stored))
        return stored.toObject();
    const QString note = text.trimmed();
    // An emptied field writes {}, dropping any keys the stored object had.
    if (note.isEmpty())
        return {};
    return { { QStringLiteral("note"), note } };
}

QString formatHistoryTime(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("-");
    // The millisecond form of ISO is tried first and plain ISO second; a text neither reads is
    // returned untrimmed, as given.
    QDateTime at = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(trimmed, Qt::ISODate);
    if (!at.isValid())
        return text;
    const QDateTime local = at.toLocalTime();
    const int hour = local.time().hour();
    // Hours 0 and 12 both show as 12, so 00:05 reads "12:05 AM" and 13:30 reads "1:30 PM".
    const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    return QStringLiteral("%1  %2:%3 %4")
        .arg(local.date().toString(QStringLiteral("yyyy-MM-dd")))
        .arg(hour12)
        .arg(local.time().minute(), 2, 10, QLatin1Char('0'))
        .arg(hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

QString zeroHandled(const QString& text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return QStringLiteral("0");
    // A lone "0" is kept as it is. "000" strips to nothing and returns "0"; "0.5" loses only its
    // leading zero.
    if (t.size() >= 2 && t.startsWith(QLatin1Char('0'))) {
        int i = 0;
        while (i < t.size() && t.at(i) == QLatin1Char('0'))
            ++i;
        t = t.mid(i);
        if (t.isEmpty())
            return QStringLiteral("0");
    }
    return t;
}

QString monthlyText(const QString& text)
{
    double value = 0;
    // A failed parse resets the value to 0, so an unreadable text is echoed as zero.
    if (!Amounts::parse(text, &value))
        value = 0;
    return Amounts::inputEcho(value);
}

QString chipText(const QString& label, double amount)
{
    return label + QStringLiteral(": ") + Amounts::listAmount(amount);
}

QString sanitizeMobile(const QString& text)
{
    QString out = text;
    out.remove(QLatin1Char(' '));
    return out.trimmed();
}

double amountOf(const QString& text)
{
    double v = 0;
    // parseCapped refusing the text, whether unreadable or over the whole-digit cap, gives 0.
    return Amounts::parseCapped(text, &v) ? v : 0.0;
}

double payTotal(const QString& salary, const QString& bonus, const QString& others)
{
    // Each part is read separately, and an empty or unreadable one counts as 0: "1000", "" and
    // "50.5" sum to 1050.5 before cleaning.
    const double total = Amounts::cleanMoney(amountOf(salary) + amountOf(bonus) + amountOf(others));
    // 10 to the power kMaxWholeDigits is the first value with one whole digit too many. Three
    // parts under the cap can still reach it together, and such a sum gives 0.
    return total < std::pow(10.0, Amounts::kMaxWholeDigits) ? total : 0.0;
}

QJsonObject payRecordArgs(const QString& empId, const QString& name, double salary, double bonus, double others,
                          const QString& reason, const QString& userName, const QString& today)
{
    // p_bonus carries bonus plus others and p_others carries others alone: bonus 200 and others 50
    // send p_bonus 250 and p_others 50.
    return { { QStringLiteral("p_emp_id"), empId },      { QStringLiteral("p_emp_name"), name },
             { QStringLiteral("p_salary"), salary },     { QStringLiteral("p_bonus"), bonus + others },
             { QStringLiteral("p_others"), others },     { QStringLiteral("p_reason_for_others"), reason },
             { QStringLiteral("p_username"), userName }, { QStringLiteral("p_today"), today } };
}

} // namespace EmployeeRules
