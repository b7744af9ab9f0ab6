/*
 * Holds a moment that changes only when the test sets it or advances it.
 */
#include "mock_clock.h"

MockClock::MockClock(const QDateTime& now)
    : m_now(now)
{
}

void MockClock::set(const QDateTime& now)
{
    m_now = now;
}

void MockClock::advanceSeconds(qint64 seconds)
{
    m_now = m_now.addSecs(seconds);
}

QDateTime MockClock::now() const
{
    return m_now.toLocalTime();
}
