#pragma once

#include "platform/clock.h"

#include <QDateTime>

#include <memory>

/// A clock held at a chosen moment, given to what reads the time. While it lives it also answers
/// Clock::currentDateTime(), and puts the real clock back when it goes. One at a time.
class MockClock : public Clock
{
public:
    /// Holds the clock at `now`; a moment in another time spec is answered as local time.
    explicit MockClock(const QDateTime& now);
    ~MockClock() override;

    void set(const QDateTime& now);
    void advanceSeconds(qint64 seconds);
    QDateTime now() const override;

private:
    // Shared with the stand-in the global answers through: setting the moment stays safe after another
    // clock replaced it.
    std::shared_ptr<QDateTime> m_now;
};
