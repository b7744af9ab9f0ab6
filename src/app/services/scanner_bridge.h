#pragma once

#include "core_export.h"

#include <qcorotask.h>

/// The phone scanner bridge as start-up and the window's close see it. The program's runs the
/// mobile scanner service; tests put a fake in its place.
class CORVANTA_CORE_EXPORT ScannerBridge
{
public:
    virtual ~ScannerBridge() = default;

    /// Starts the bridge; throws on failure.
    virtual QCoro::Task<> start() = 0;
    /// Stops the bridge; throws on failure.
    virtual QCoro::Task<> stop() = 0;

    /// Starts the bridge (none: nothing to start) and writes the outcome to the debug console. A
    /// failure is written and swallowed: the program runs without the bridge.
    static QCoro::Task<> startLogged(ScannerBridge* bridge);
    /// Stops the bridge (none: nothing to stop) and writes the outcome; a failure is written and swallowed.
    static QCoro::Task<> stopLogged(ScannerBridge* bridge);
};
