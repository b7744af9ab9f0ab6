#pragma once

#include "core/core_export.h"

#include <QObject>

#include <qcorotask.h>

#include <functional>

/// Seams through which start-up reaches services that are wired in at start-up: the phone scanner
/// bridge and the update clean-up. Each defaults to doing nothing.
class CORVANTA_CORE_EXPORT AppHooks
{
public:
    using AsyncStep = std::function<QCoro::Task<>()>;

    /// Starts the phone scanner bridge; throws on failure.
    static AsyncStep& scannerStart();
    /// Stops the phone scanner bridge; throws on failure.
    static AsyncStep& scannerStop();
    /// Deletes installers left by earlier update downloads; never fails.
    static AsyncStep& updateCleanup();
    /// Puts every hook back to its default.
    static void reset();

    /// Starts the bridge and writes the outcome to the debug console. A failure is written and
    /// swallowed: the program runs without the bridge.
    static QCoro::Task<> startScannerBridge();
    /// Stops the bridge and writes the outcome; a failure is written and swallowed.
    static QCoro::Task<> stopScannerBridge();
};
