#pragma once

#include "core_export.h"

#include <QDateTime>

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
};
