#pragma once

#include "core_export.h"

#include <QObject>
#include <QSize>

#include <qcorotask.h>

#include <functional>

/// The program's one top-level window as the window manager sees it. The Qt implementation lives in
/// the application module; tests use a recording fake.
class CORVANTA_CORE_EXPORT WindowManager : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    /// Sets the window up with the platform; must finish before any other call.
    virtual QCoro::Task<> ensureInitialized() = 0;
    /// Calls onReady once the window can be shown (possibly at once, possibly later).
    virtual void waitUntilReadyToShow(std::function<void()> onReady) = 0;

    virtual bool isFullScreen() const = 0;
    virtual bool isMaximized() const = 0;
    virtual bool isMinimized() const = 0;
    virtual void setFullScreen(bool on) = 0;
    /// Returns a maximised or minimised window to its normal state.
    virtual void restore() = 0;

    virtual void setSize(const QSize& size) = 0;
    /// Centres the window in the visible area of the display under the mouse pointer, or of the
    /// primary display when none holds it.
    virtual void center() = 0;
    virtual void setMinimumSize(const QSize& size) = 0;
    virtual void show() = 0;
    virtual void focus() = 0;
    /// Closes the window for good and ends the program's event loop.
    virtual void destroy() = 0;

signals:
    /// The user (or the system) closed the window. Closing is not held back.
    void closeRequested();
};
