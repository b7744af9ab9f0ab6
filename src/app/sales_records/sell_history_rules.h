#pragma once

#include "core_export.h"

#include <QDate>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

/// The day choice of the sales history reports ("Sales Records", "Sales History", "Sales Return History"): how many
/// days the account's record allows and which days they are.
class CORVANTA_CORE_EXPORT SellHistoryRules
{
public:
    static constexpr int kPageSize = 10;
    static constexpr int kMaxDays = 31;

    /// "Sales Records": `values.item_day` of the account record (nothing without a record): a number cut to an
    /// integer, a text read as an integer; absent, unreadable or below 1 gives 1, above 31 gives 31.
    static int salesRecordsItemDay(const std::optional<QJsonValue>& values);
    /// The history pages: `values.item_day` as text read as an integer (7.5 is not one); a result above 0 is taken,
    /// anything else gives 1; above 31 gives 31.
    static int historyItemDay(const std::optional<QJsonValue>& values);

    /// `count` days, today first, each the calendar day before the previous one (never a 24-hour step, so a day
    /// of 23 or 25 hours neither repeats nor skips a date).
    static QList<QDate> dayOptions(const QDate& today, int count);

    /// "yyyy-MM-dd", the parameter the procedures take.
    static QString dayText(const QDate& day);
    /// "Sales Records": "Today's Sales" for today, else yyyy-MM-dd.
    static QString salesRecordsOption(const QDate& day, const QDate& today);
    /// The history pages: "Today" for today, else dd-MM-yyyy.
    static QString historyOption(const QDate& day, const QDate& today);
};
