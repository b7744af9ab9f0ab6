/*
 * Answers system local time; real() shares one static instance.
 */
#include "platform/clock.h"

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
