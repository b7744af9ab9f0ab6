#pragma once

#include <QDate>
#include <QJsonObject>
#include <QString>

namespace localbackend {

struct CallContext;

/// The dashboards' counter rows: one row per account, chart and period in each of the tables
/// `daily_other_record`, `month_other_record`, `year_other_record` and `total_other_record`. Each column named
/// in `add` grows by its amount (three decimals); a missing row is created.
namespace CounterRows {

/// Adds to the counter row of one period, creating it when missing.
void add(CallContext& ctx, const QString& table, const QString& chart, const QString& period, const QJsonObject& add);
/// Adds to the day, month, year and all-time rows of `day`.
void addToAllPeriods(CallContext& ctx, const QDate& day, const QString& chart, const QJsonObject& add);

} // namespace CounterRows

} // namespace localbackend
