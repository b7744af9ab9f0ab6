#include "platform/clock.h"

namespace {

std::unique_ptr<Clock>& replacement()
{
    static std::unique_ptr<Clock> clock;
    return clock;
}

} // namespace

Clock::~Clock() = default;

QDateTime Clock::now() const
{
    return QDateTime::currentDateTime();
}

const Clock& Clock::real()
{
    static const Clock clock;
    return clock;
}

QDateTime Clock::currentDateTime()
{
    return instance().now();
}

void Clock::setInstance(std::unique_ptr<Clock> clock)
{
    replacement() = std::move(clock);
}

void Clock::resetInstance()
{
    replacement().reset();
}

const Clock& Clock::instance()
{
    const auto& other = replacement();
    return other ? *other : real();
}
