#pragma once

// Timing helpers shared by the benchmarks.

#include <QElapsedTimer>
#include <QList>

#include <algorithm>
#include <functional>

namespace bench {

inline double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

inline double worst(const QList<double>& v)
{
    return v.isEmpty() ? 0 : *std::max_element(v.begin(), v.end());
}

/// The value below which a share `p` (0 to 1) of the figures lie.
inline double percentile(QList<double> v, double p)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.at(std::min<qsizetype>(v.size() - 1, static_cast<qsizetype>(p * v.size())));
}

/// Milliseconds of each of `runs` calls.
inline QList<double> timeRuns(int runs, const std::function<void()>& call)
{
    QList<double> ms;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        call();
        ms << t.nsecsElapsed() / 1e6;
    }
    return ms;
}

} // namespace bench
