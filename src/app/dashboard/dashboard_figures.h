#pragma once

#include "core_export.h"
#include "dashboard/dashboard_card_data.h"

#include <QDate>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

/// How the dashboards turn the account's counter rows into figures.
class CORVANTA_CORE_EXPORT DashboardFigures
{
public:
    /// The row kinds of one period's record, in the order they are read.
    static const QStringList& cardCharts();

    /// A cell as a number: nothing, true and false are 0; a number as it is; text trimmed and read as a decimal
    /// number, 0 when it is empty, "null", "false" or not a number.
    static double toDouble(const QJsonValue& value);
    /// The cell of a row (0 without the row or the column).
    static double readValue(const std::optional<QJsonObject>& row, const QString& column);
    /// A count cell: 0 without the row or the cell, an integer as it is, another number cut toward zero, text read
    /// as an integer ("4.0" is 0).
    static qint64 readCount(const std::optional<QJsonObject>& row, const QString& column);

    /// One period's record from its rows by row kind (a missing kind counts as zeros), with the derived figures.
    static DashboardCardData card(const QHash<QString, QJsonObject>& rows);
    /// The current-stock record from the "memo_count" row of all time: only the stock figures are set.
    static DashboardCardData stockRecord(const std::optional<QJsonObject>& memoCountRow);

    /// Period keys of a day: "yyyy-MM-dd", "yyyy-MM" and "yyyy"; all time is "total".
    static QString dayKey(const QDate& day);
    static QString monthKey(const QDate& day);
    static QString yearKey(const QDate& day);
    static QString two(int number);

    /// The product and supplier counts of a `get_stock_sales_overview` answer.
    struct Overview
    {
        qint64 products = 0;
        qint64 suppliers = 0;
    };
    /// Nothing for an empty answer (the counts stay as they were). Throws std::runtime_error when a count is not
    /// a JSON integer ("12" and 12.5 are not; the JSON reader keeps 12.0 as the integer 12); a missing or empty
    /// count is 0.
    static std::optional<Overview> readOverview(const QJsonValue& answer);

    /// The first day of a chart over `days` days ending on the day of `now`, counted in calendar days so that a
    /// day of 23 or 25 hours cannot move it.
    static QDate chartFirstDay(const QDateTime& now, int days);
};
