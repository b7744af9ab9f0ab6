#pragma once

#include "core_export.h"

#include <QColor>
#include <QDate>
#include <QJsonArray>
#include <QList>
#include <QString>

/// The sales ranking chart's bars, worked out from the day rows: ranks, order, heights and colours.
class CORVANTA_CORE_EXPORT SalesRanking
{
public:
    enum class Arrangement { Date, Rank };

    static constexpr int kMaxBarHeight = 122;
    static constexpr int kMinBarHeight = 6;

    struct Bar
    {
        QString recordDate;
        double value = 0;
        /// Dense rank: 1 for the largest value, equal values share one, no gaps.
        int rank = 1;
        /// Place in the shown order, from 1.
        int position = 1;
        double height = kMinBarHeight;
        QColor color;
        bool today = false;
        /// The value as a whole number without grouping.
        QString valueText;
        /// "MM-dd" of a "yyyy-MM-dd" date, else the date as it is.
        QString dateText;
        /// "Rank 2/3".
        QString rankText;
    };

    /// The bars in the shown order. Rows are "charta" day rows with `record_date` and `cntc`.
    static QList<Bar> bars(const QJsonArray& rows, Arrangement arrangement, bool ascending, const QDate& today);
    /// Green at 1, yellow at 0.5, red at 0; the ratio is clamped to [0, 1].
    static QColor blend(double ratio);
};
