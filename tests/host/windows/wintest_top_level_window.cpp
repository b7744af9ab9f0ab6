// The window manager's operations on the host's window, reached the way the engine's plug-in reaches
// them: through the host's offer of top-level messages.
#include "fake_engine.h"
#include "host_test.h"
#include "host_window.h"
#include "message_loop.h"
#include "win32_top_level_window.h"

#include <memory>

namespace {

// Opens a host window and puts a Win32TopLevelWindow on its handle, then routes the fake engine's
// top-level messages to that manager. The manager stays null when opening fails, which each test
// checks first.
struct Fixture
{
    std::unique_ptr<HostWindow> host;
    std::unique_ptr<Win32TopLevelWindow> manager;

    Fixture()
    {
        FakeEngine::state().reset();
        host = std::make_unique<HostWindow>(EngineProject(L"C:\\data"));
        if (!host->openWindow(L"Corvanta Tavo", { 10, 10 }, { 1280, 720 }))
            return;
        manager = std::make_unique<Win32TopLevelWindow>(host->windowHandle());
        // The handler captures this, so it must not outlive the Fixture. The destructor body
        // clears it before host and manager are destroyed.
        FakeEngine::state().topLevelHandler
            = [this](HWND, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
                  return manager->handleMessage(message, wparam, lparam, result);
              };
    }
    ~Fixture() { FakeEngine::state().topLevelHandler = nullptr; }
};

// Outer size including the frame, read through GetWindowRect; setSize and setMinimumSize are
// checked against this, not against the client area.
SIZE windowSize(HWND window)
{
    RECT rect {};
    GetWindowRect(window, &rect);
    return { rect.right - rect.left, rect.bottom - rect.top };
}

} // namespace

HOST_TEST(startUpSizesCentresAndShowsTheWindow)
{
    Fixture f;
    if (!CHECK(f.manager))
        return;
    HWND window = f.host->windowHandle();
    f.manager->setSize(1000, 800);
    CHECK_EQ(windowSize(window).cx, 1000L);
    CHECK_EQ(windowSize(window).cy, 800L);

    f.manager->centre();
    RECT rect {};
    GetWindowRect(window, &rect);
    MONITORINFO monitor {};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    // Centred means equal margins inside the monitor's work area. For example, a 1000-wide window
    // in a 1920-wide work area leaves 460 on each side.
    CHECK_EQ(rect.left - monitor.rcWork.left, monitor.rcWork.right - rect.right);
    CHECK_EQ(rect.top - monitor.rcWork.top, monitor.rcWork.bottom - rect.bottom);

    // The window is still hidden after opening and sizing; only show makes it visible.
    CHECK(!IsWindowVisible(window));
    f.manager->show();
    f.manager->focus();
    CHECK(IsWindowVisible(window));
}

HOST_TEST(minimumSizeLimitsTrackingAndGrowsASmallerWindow)
{
    Fixture f;
    if (!CHECK(f.manager))
        return;
    HWND window = f.host->windowHandle();
    // Shrinks the window below the minimum first, so setMinimumSize has to grow it to 420 by 800.
    SetWindowPos(window, nullptr, 0, 0, 300, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    f.manager->setMinimumSize(420, 800);
    CHECK_EQ(windowSize(window).cx, 420L);
    CHECK_EQ(windowSize(window).cy, 800L);
    MINMAXINFO info {};
    // The minimum must also be reported through WM_GETMINMAXINFO, which is what limits resizing by
    // the user.
    SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    CHECK_EQ(info.ptMinTrackSize.x, 420L);
    CHECK_EQ(info.ptMinTrackSize.y, 800L);
    // Asking for less than the minimum is held at the minimum.
    SetWindowPos(window, nullptr, 0, 0, 200, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CHECK_EQ(windowSize(window).cx, 420L);
}

HOST_TEST(preventedCloseRaisesTheCloseEventAndDestroyEndsTheLoop)
{
    Fixture f;
    if (!CHECK(f.manager))
        return;
    HWND window = f.host->windowHandle();
    // With quit-on-close set, destroying the window ends the message loop, which must return 0.
    f.host->setQuitWhenClosed(true);
    int closeEvents = 0;
    f.manager->setPreventClose(true);
    f.manager->setCloseRequestedHandler([&] { ++closeEvents; });
    // While close is prevented, WM_CLOSE only raises the close event and leaves the window alive.
    SendMessageW(window, WM_CLOSE, 0, 0);
    CHECK_EQ(closeEvents, 1);
    CHECK(IsWindow(window));

    // The module tidies up (stops its scanner bridge) and then destroys the window itself.
    f.manager->setCloseRequestedHandler([&] {
        ++closeEvents;
        f.manager->destroy();
    });
    // Posted, not sent, so it is handled inside runMessageLoop. The loop returns only after the
    // handler has destroyed the window.
    PostMessageW(window, WM_CLOSE, 0, 0);
    CHECK_EQ(runMessageLoop(), 0);
    CHECK_EQ(closeEvents, 2);
    CHECK(!IsWindow(window));
    // Destroying the window must also have released every engine controller.
    CHECK_EQ(FakeEngine::state().controllersAlive, 0);
}

HOST_TEST(closeWithoutPreventionDestroysTheWindow)
{
    Fixture f;
    if (!CHECK(f.manager))
        return;
    HWND window = f.host->windowHandle();
    int closeEvents = 0;
    f.manager->setCloseRequestedHandler([&] { ++closeEvents; });
    // Without prevention, WM_CLOSE destroys the window at once and the close handler is never
    // called.
    SendMessageW(window, WM_CLOSE, 0, 0);
    CHECK_EQ(closeEvents, 0);
    CHECK(!IsWindow(window));
}

HOST_TEST_MAIN()
