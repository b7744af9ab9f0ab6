#include "manual_timers.h"

#include <algorithm>

int ManualTimers::start(int ms, bool repeating, std::function<void()> fire)
{
    const int id = ++m_lastId;
    m_timers.append({ id, ms, repeating, m_now + std::max(ms, 0), std::move(fire) });
    m_startedIntervals.append(ms);
    return id;
}

void ManualTimers::cancel(int id)
{
    m_timers.removeIf([id](const Timer& t) { return t.id == id; });
}

void ManualTimers::advance(int ms)
{
    const qint64 until = m_now + ms;
    for (;;) {
        // The earliest moment first; among equal moments, the timer started first.
        auto next = std::min_element(m_timers.begin(), m_timers.end(), [](const Timer& a, const Timer& b) {
            return a.due != b.due ? a.due < b.due : a.id < b.id;
        });
        if (next == m_timers.end() || next->due > until)
            break;
        m_now = next->due;
        // The timer may be cancelled, or others started, while it fires.
        std::function<void()> fire = next->fire;
        if (next->repeating)
            next->due += std::max(next->ms, 1);
        else
            m_timers.erase(next);
        fire();
    }
    m_now = until;
}

int ManualTimers::startsOf(int ms) const
{
    return int(m_startedIntervals.count(ms));
}
