#pragma once

#include "platform/clock.h"

#include <QDateTime>

/// A clock held at a chosen moment, given to what reads the time.
class MockClock : public Clock
{
public:
    /// Holds the clock at `now`; a moment in another time spec is answered as local time.
    explicit MockClock(const QDateTime& now);

    void set(const QDateTime& now);
    void advanceSeconds(qint64 seconds);
    QDateTime now() const override;

private:
    QDateTime m_now;
};
