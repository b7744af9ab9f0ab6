/*
 * Describes the three record-list modes and reduces a table's rows to the period keys the list
 * shows. mode() looks a name up in a fixed table of three modes. keys() keeps the unique,
 * non-empty keys, newest first. dialogTitle() appends a key to the mode's title prefix.
 */
#include "dashboard/record_lists.h"

#include "backend/value_text.h"

#include <QJsonObject>
#include <QSet>

#include <algorithm>

std::optional<RecordLists::Mode> RecordLists::mode(const QString& mode)
{
    static const QList<Mode> modes {
        { QStringLiteral("all_days"), QStringLiteral("daily_other_record"), QStringLiteral("All days records"),
          QStringLiteral("No day record found"), QStringLiteral("day"), QStringLiteral("Day — "), true },
        { QStringLiteral("all_months"), QStringLiteral("month_other_record"), QStringLiteral("All months records"),
          QStringLiteral("No month record found"), QStringLiteral("month"), QStringLiteral("Month — "), false },
        { QStringLiteral("all_years"), QStringLiteral("year_other_record"), QStringLiteral("All years records"),
          QStringLiteral("No year record found"), QStringLiteral("year"), QStringLiteral("Year — "), false },
    };
    for (const Mode& m : modes) {
        if (m.mode == mode)
            return m;
    }
    return std::nullopt;
}

QString RecordLists::dialogTitle(const Mode& mode, const QString& key)
{
    return mode.dialogTitle + key;
}

QStringList RecordLists::keys(const QJsonArray& rows, const Mode& mode)
{
    QSet<QString> seen;
    QStringList out;
    for (const QJsonValue& v : rows) {
        QString key = ValueText::of(v.toObject().value(QStringLiteral("record_date")));
        // Only day lists cut at "T": "2024-05-01T00:00:00" becomes "2024-05-01", so every row of
        // that day shares one key.
        if (mode.dayKeys) {
            const qsizetype t = key.indexOf(QLatin1Char('T'));
            if (t >= 0)
                key.truncate(t);
        }
        // The check comes after trimming, so a date that starts with "T" leaves an empty key and
        // is skipped.
        if (key.isEmpty() || seen.contains(key))
            continue;
        seen.insert(key);
        out.append(key);
    }
    // The keys' fixed-width forms sort by text in date order.
    std::sort(out.begin(), out.end(), std::greater<QString>());
    return out;
}
