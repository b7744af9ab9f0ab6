#pragma once

#include "core_export.h"

#include <QDateTime>

#include <memory>

/// Where the program asks for "now", so that tests can hold time still or move it on. The real clock
/// answers unless another was put in place.
class CORVANTA_CORE_EXPORT Clock
{
public:
    virtual ~Clock();

    /// The present moment in local time.
    static QDateTime currentDateTime();

    /// Puts another source of time in place; null puts the real clock back. Replace it only while no
    /// other thread asks for the time.
    static void setInstance(std::unique_ptr<Clock> clock);
    static void resetInstance();

protected:
    Clock() = default;

    virtual QDateTime currentDateTimeImpl() const;

private:
    static const Clock& instance();
};
