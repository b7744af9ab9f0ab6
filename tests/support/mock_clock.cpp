#include "mock_clock.h"

#include "platform/clock.h"

namespace {

class FixedClock : public Clock
{
public:
    explicit FixedClock(std::shared_ptr<QDateTime> now)
        : m_now(std::move(now))
    {
    }

    QDateTime now() const override { return m_now->toLocalTime(); }

private:
    std::shared_ptr<QDateTime> m_now;
};

} // namespace

MockClock::MockClock(const QDateTime& now)
    : m_now(std::make_shared<QDateTime>(now))
{
    Clock::setInstance(std::make_unique<FixedClock>(m_now));
}

MockClock::~MockClock()
{
    Clock::resetInstance();
}

void MockClock::set(const QDateTime& now)
{
    *m_now = now;
}

void MockClock::advanceSeconds(qint64 seconds)
{
    *m_now = m_now->addSecs(seconds);
}

QDateTime MockClock::now() const
{
    return m_now->toLocalTime();
}
