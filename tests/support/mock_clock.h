#pragma once

#include <QDateTime>

#include <memory>

/// Holds Clock::currentDateTime() at a chosen moment while it lives, and puts the real clock back when
/// it goes. One at a time.
class MockClock
{
public:
    /// Installs the mock at `now`; a moment in another time spec is answered as local time.
    explicit MockClock(const QDateTime& now);
    ~MockClock();
    MockClock(const MockClock&) = delete;
    MockClock& operator=(const MockClock&) = delete;

    void set(const QDateTime& now);
    void advanceSeconds(qint64 seconds);
    QDateTime now() const;

private:
    // Shared with the source the clock owns: setting the moment stays safe after another clock replaced it.
    std::shared_ptr<QDateTime> m_now;
};
