#pragma once

#include "core_export.h"

#include <QDateTime>

#include <memory>

/// Where the program asks for "now". The composition root hands one clock to whoever reads the time;
/// tests give a clock held at a chosen moment.
class CORVANTA_CORE_EXPORT Clock
{
public:
    Clock() = default;
    virtual ~Clock();
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;

    /// The present moment in local time; this one answers the real time.
    virtual QDateTime now() const;

    /// The clock that answers the real time, for the composition root.
    static const Clock& real();

    /// The moment from the clock put in place by setInstance(), else the real time. Code still reading this
    /// has not been given a clock yet.
    static QDateTime currentDateTime();
    static void setInstance(std::unique_ptr<Clock> clock);
    static void resetInstance();

private:
    static const Clock& instance();
};
