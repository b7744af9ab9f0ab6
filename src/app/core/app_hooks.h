#pragma once

#include "core/core_export.h"

#include <QObject>

#include <qcorotask.h>

#include <functional>

/// Seams through which start-up and the main frame reach services that are wired in at start-up:
/// the phone scanner bridge and session supervision. Each defaults to doing nothing.
class CORVANTA_CORE_EXPORT AppHooks
{
public:
    using AsyncStep = std::function<QCoro::Task<>()>;
    using FrameHook = std::function<void(QObject* frame)>;
    /// screen: the screen the check is bound to; fresh: forget any earlier block before checking.
    using AccessCheck = std::function<QCoro::Task<>(QObject* screen, bool fresh)>;

    /// Starts the phone scanner bridge; throws on failure.
    static AsyncStep& scannerStart();
    /// Stops the phone scanner bridge; throws on failure.
    static AsyncStep& scannerStop();
    /// Deletes installers left by earlier update downloads; never fails.
    static AsyncStep& updateCleanup();
    /// Called once after the main frame's first frame, while it is still shown.
    static FrameHook& frameShown();
    /// The access check. Session supervision runs it fresh at every start and again after changes
    /// of the staff-user table; the access guard plugs itself in here.
    static AccessCheck& accessCheckRestart();
    /// Puts every hook back to its default.
    static void reset();

    /// Starts the bridge and writes the outcome to the debug console. A failure is written and
    /// swallowed: the program runs without the bridge.
    static QCoro::Task<> startScannerBridge();
    /// Stops the bridge and writes the outcome; a failure is written and swallowed.
    static QCoro::Task<> stopScannerBridge();
};
