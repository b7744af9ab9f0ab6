#include "platform/clock.h"

namespace {

std::unique_ptr<Clock>& replacement()
{
    static std::unique_ptr<Clock> clock;
    return clock;
}

} // namespace

Clock::~Clock() = default;

QDateTime Clock::currentDateTime()
{
    return instance().currentDateTimeImpl();
}

QDateTime Clock::currentDateTimeImpl() const
{
    return QDateTime::currentDateTime();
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
    static const Clock real;
    const auto& other = replacement();
    return other ? *other : real;
}
