/*
 * Applies the start-up window options once the manager reports the window ready: state normalised
 * first, then size, centring and minimum size, then show and focus.
 */
#include "platform/window_setup.h"

#include "platform/window_manager.h"

#include <QPointer>

void WindowSetup::prepare(WindowManager& windowManager)
{
    // If the manager is deleted before it reports ready, the callback does nothing.
    QPointer<WindowManager> guard(&windowManager);
    windowManager.waitUntilReadyToShow([guard] {
        if (guard)
            apply(*guard);
    });
}

void WindowSetup::apply(WindowManager& windowManager)
{
    if (windowManager.isFullScreen())
        windowManager.setFullScreen(false);
    if (windowManager.isMaximized() || windowManager.isMinimized())
        windowManager.restore();
    // Size comes before centring, since centring places the window by its size.
    windowManager.setSize(kInitialSize);
    windowManager.center();
    windowManager.setMinimumSize(kMinimumSize);
    windowManager.show();
    windowManager.focus();
}
