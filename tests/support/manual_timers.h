#pragma once

#include "utils/session_guard.h"

#include <QList>

/// Session guard timers on a clock the test moves by hand: nothing fires until `advance` passes its moment,
/// so a test states "30 s later" without waiting 30 s.
class ManualTimers final : public SessionGuard::Timers
{
public:
    int start(int ms, bool repeating, std::function<void()> fire) override;
    void cancel(int id) override;

    /// Moves the clock on by `ms`, firing every timer whose moment comes, in order of their moments.
    void advance(int ms);
    qint64 now() const { return m_now; }
    /// How many timers of this interval were ever started.
    int startsOf(int ms) const;
    /// How many timers are waiting to fire.
    int pending() const { return int(m_timers.size()); }

private:
    struct Timer
    {
        int id = 0;
        int ms = 0;
        bool repeating = false;
        qint64 due = 0;
        std::function<void()> fire;
    };
    QList<Timer> m_timers;
    QList<int> m_startedIntervals;
    qint64 m_now = 0;
    int m_lastId = 0;
};
