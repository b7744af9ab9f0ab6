#pragma once

#include "core_export.h"

#include <QSize>

class WindowManager;

/// The start-up window options and the order they are applied in.
class CORVANTA_CORE_EXPORT WindowSetup
{
public:
    static constexpr QSize kInitialSize { 1000, 800 };
    static constexpr QSize kMinimumSize { 420, 800 };

    /// Asks the window manager to prepare the window and, once it is ready, returns a full-screen,
    /// maximised or minimised window to normal, then applies size, centring and minimum size, and
    /// shows and focuses it. Does not wait for the window.
    static void prepare(WindowManager& windowManager);

    /// The part run when the window is ready; public for callers that already know it is.
    static void apply(WindowManager& windowManager);
};
