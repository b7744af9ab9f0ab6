/*
 * Reads how many days the history reports may offer from the account record's values.item_day,
 * using two different parsing rules, and builds the list of selectable days with their labels.
 */
#include "sales_records/sell_history_rules.h"

#include "backend/value_text.h"
#include "shared/amounts.h"

#include <QJsonObject>

#include <algorithm>

namespace {

// No record, a record that is not an object, or an item_day that is missing or null all give
// nothing, which both readers turn into 1 day.
std::optional<QJsonValue> itemDayValue(const std::optional<QJsonValue>& values)
{
    if (!values || !values->isObject())
        return std::nullopt;
    const QJsonValue v = values->toObject().value(QStringLiteral("item_day"));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    return v;
}

QString two(int n)
{
    return QString::number(n).rightJustified(2, QLatin1Char('0'));
}

} // namespace

int SellHistoryRules::salesRecordsItemDay(const std::optional<QJsonValue>& values)
{
    const std::optional<QJsonValue> v = itemDayValue(values);
    // Booleans, arrays and objects are not read at all and give 1.
    if (!v || !(v->isDouble() || v->isString()))
        return 1;
    // A number is cut toward zero (7.5 is 7); a text must read as an integer ("7", not "7.5").
    const qint64 days = Amounts::toInt(v->toVariant());
    // Clamped to 1..31: 0 or -3 gives 1, and 40 gives 31.
    return int(std::clamp<qint64>(days, 1, kMaxDays));
}

int SellHistoryRules::historyItemDay(const std::optional<QJsonValue>& values)
{
    const std::optional<QJsonValue> v = itemDayValue(values);
    if (!v)
        return 1;
    bool ok = false;
    // Only text that reads as a whole integer is taken. A failed read, 0 or a negative gives 1,
    // and 45 is cut to 31.
    const qint64 days = ValueText::of(*v).trimmed().toLongLong(&ok);
    if (!ok || days <= 0)
        return 1;
    return int(std::min<qint64>(days, kMaxDays));
}

QList<QDate> SellHistoryRules::dayOptions(const QDate& today, int count)
{
    QList<QDate> out;
    // A count of 0 or less still gives today alone. addDays steps by calendar day, so a count of 3
    // from the 10th gives the 10th, 9th and 8th.
    for (int i = 0; i < std::max(count, 1); ++i)
        out.append(today.addDays(-i));
    return out;
}

QString SellHistoryRules::dayText(const QDate& day)
{
    // The year is padded to four digits: year 987, month 3, day 2 gives 0987-03-02.
    return QString::number(day.year()).rightJustified(4, QLatin1Char('0')) + QLatin1Char('-') + two(day.month())
        + QLatin1Char('-') + two(day.day());
}

QString SellHistoryRules::salesRecordsOption(const QDate& day, const QDate& today)
{
    return day == today ? QStringLiteral("Today's Sales") : dayText(day);
}

QString SellHistoryRules::historyOption(const QDate& day, const QDate& today)
{
    // Day first, with the year not padded, unlike dayText.
    return day == today
        ? QStringLiteral("Today")
        : two(day.day()) + QLatin1Char('-') + two(day.month()) + QLatin1Char('-') + QString::number(day.year());
}
