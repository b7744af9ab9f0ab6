/*
 * Turns day rows into chart bars. bars() reads each row's date and value, works out dense ranks
 * from the distinct values, and scales each height against the largest value. It colours each bar
 * by its share of that value, then orders the bars by date or by rank and numbers their places.
 * blend() maps a ratio onto a red-yellow-green scale, blending each channel in a straight line
 * through mix().
 */
#include "dashboard/sales_ranking.h"

#include "dashboard/dashboard_figures.h"
#include "shared/amounts.h"

#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

const QColor kRankGreen(0x16, 0xA3, 0x4A);
const QColor kRankYellow(0xEA, 0xB3, 0x08);
const QColor kRankRed(0xEF, 0x44, 0x44);

QColor mix(const QColor& from, const QColor& to, double t)
{
    // Each channel is rounded half away from zero; halfway between 0 and 255 (t = 0.5) gives 128.
    const auto channel = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

} // namespace

QColor SalesRanking::blend(double ratio)
{
    const double r = std::isfinite(ratio) ? std::clamp(ratio, 0.0, 1.0) : 0.0;
    if (r >= 0.5)
        return mix(kRankYellow, kRankGreen, (r - 0.5) / 0.5);
    return mix(kRankRed, kRankYellow, r / 0.5);
}

QList<SalesRanking::Bar> SalesRanking::bars(const QJsonArray& rows, Arrangement arrangement, bool ascending,
                                            const QDate& today)
{
    QList<Bar> out;
    // Starting at 1 keeps the divisor positive. With no rows, or only values of 0 or less, the
    // bars scale against 1 and get the minimum height. A value of 0.5 also scales against 1, so
    // its height is max(6, 0.5 × 122) = 61.
    double maximum = 1;
    for (const QJsonValue& v : rows) {
        const QJsonObject row = v.toObject();
        Bar b;
        b.recordDate = row.value(QStringLiteral("record_date")).toString();
        b.value = DashboardFigures::toDouble(row.value(QStringLiteral("cntc")));
        maximum = std::max(maximum, b.value);
        out.append(b);
    }

    QList<double> distinct;
    for (const Bar& b : out)
        distinct.append(b.value);
    std::sort(distinct.begin(), distinct.end(), std::greater<double>());
    // std::unique drops only adjacent repeats, which the descending sort has just made adjacent.
    // Values 5, 9, 5 give the distinct list 9, 5, so the ranks are 2, 1, 2.
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());

    const QString todayKey = DashboardFigures::dayKey(today);
    for (Bar& b : out) {
        b.rank = int(std::find(distinct.begin(), distinct.end(), b.value) - distinct.begin()) + 1;
        const double ratio = maximum > 0 ? std::clamp(b.value / maximum, 0.0, 1.0) : 0.0;
        b.height = std::max(double(kMinBarHeight), b.value / maximum * kMaxBarHeight);
        b.color = blend(ratio);
        b.today = b.recordDate.startsWith(todayKey);
        b.valueText = Amounts::wholeFigure(b.value);
        b.dateText = b.recordDate.size() >= 10 ? b.recordDate.mid(5) : b.recordDate;
    }

    // Rows that compare equal keep their date order, oldest first.
    std::stable_sort(out.begin(), out.end(), [](const Bar& a, const Bar& b) { return a.recordDate < b.recordDate; });
    if (arrangement == Arrangement::Date) {
        if (!ascending)
            std::stable_sort(out.begin(), out.end(),
                             [](const Bar& a, const Bar& b) { return a.recordDate > b.recordDate; });
    } else {
        std::stable_sort(out.begin(), out.end(), [ascending](const Bar& a, const Bar& b) {
            return ascending ? a.rank < b.rank : a.rank > b.rank;
        });
    }
    for (int i = 0; i < out.size(); ++i) {
        out[i].position = i + 1;
        out[i].rankText = QStringLiteral("Rank %1/%2").arg(out[i].rank).arg(i + 1);
    }
    return out;
}
