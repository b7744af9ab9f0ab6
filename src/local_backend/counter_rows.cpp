/*
 * Adds amounts to per-account counter rows keyed by owner, chart and period. Each call reads the
 * current row through the backend, then inserts a new row or updates the one it found.
 * `addToAllPeriods` applies the same amounts to four tables, keyed by day, month, year and the
 * fixed period `total`.
 */
#include "local_backend/counter_rows.h"
#include "local_backend/procedure_args.h"

#include "local_backend/local_backend.h"

#include <QJsonArray>

#include <cmath>

namespace localbackend::CounterRows {

namespace {

} // namespace

void add(CallContext& ctx, const QString& table, const QString& chart, const QString& period, const QJsonObject& add)
{
    const QJsonObject match { { QStringLiteral("owner_uid"), ctx.uid },
                              { QStringLiteral("chart"), chart },
                              { QStringLiteral("record_date"), period } };
    const QJsonArray found = ctx.backend->rows(table, match);
    if (found.isEmpty()) {
        // A new row starts from its key columns and takes each amount as its first value, rounded
        // by `round3`.
        QJsonObject row = match;
        for (auto it = add.begin(); it != add.end(); ++it)
            row.insert(it.key(), round3(it.value().toDouble()));
        ctx.backend->insertRow(table, row);
        return;
    }
    const QJsonObject current = found.first().toObject();
    QJsonObject values;
    for (auto it = add.begin(); it != add.end(); ++it)
        values.insert(it.key(), round3(current.value(it.key()).toDouble() + it.value().toDouble()));
    ctx.backend->updateRows(table, match, values);
}

void addToAllPeriods(CallContext& ctx, const QDate& day, const QString& chart, const QJsonObject& amounts)
{
    // The periods are written as `yyyy-MM-dd`, `yyyy-MM` and `yyyy`, so one day's amounts land in
    // one row of each table.
    add(ctx, QStringLiteral("daily_other_record"), chart, day.toString(QStringLiteral("yyyy-MM-dd")), amounts);
    add(ctx, QStringLiteral("month_other_record"), chart, day.toString(QStringLiteral("yyyy-MM")), amounts);
    add(ctx, QStringLiteral("year_other_record"), chart, day.toString(QStringLiteral("yyyy")), amounts);
    add(ctx, QStringLiteral("total_other_record"), chart, QStringLiteral("total"), amounts);
}

} // namespace localbackend::CounterRows
