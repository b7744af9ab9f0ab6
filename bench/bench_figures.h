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
