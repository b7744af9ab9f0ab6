// The host window with a fake engine: placement per DPI, showing on the first frame, plug-ins, the
// child view and the message table.
#include "fake_engine.h"
#include "host_test.h"
#include "host_window.h"

#include <algorithm>
#include <memory>

namespace {

// Returns null when opening fails, so each case can CHECK(window) and stop.
std::unique_ptr<HostWindow> openHostWindow()
{
    // The fake engine only records this data folder; it never reads from it.
    auto window = std::make_unique<HostWindow>(EngineProject(L"C:\\corvanta\\data"));
    if (!window->openWindow(L"Corvanta Tavo", { 10, 10 }, { 1280, 720 }))
        return nullptr;
    return window;
}

RECT windowRect(HWND window)
{
    RECT rect {};
    GetWindowRect(window, &rect);
    return rect;
}

RECT childRectInParent(HWND child)
{
    RECT rect = windowRect(child);
    // Passing two points maps both corners of the rect from screen to parent-client coordinates,
    // for comparison with clientArea().
    MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

bool sameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace

HOST_TEST(windowIsPlacedInPhysicalPixelsOfTheMonitorDpi)
{
    struct Row
    {
        unsigned int dpi;
        RECT expected;
    };
    // 10 * 1.25 = 12.5 is truncated to 12.
    const Row rows[] = { { 96, { 10, 10, 10 + 1280, 10 + 720 } },
                         { 120, { 12, 12, 12 + 1600, 12 + 900 } },
                         { 144, { 15, 15, 15 + 1920, 15 + 1080 } } };
    // At 144 DPI the scale is 1.5: origin 10 becomes 15 and the 1280 x 720 size becomes 1920 x
    // 1080.
    for (const Row& row : rows) {
        // Resetting per row keeps one row's DPI and logs out of the next; the window is destroyed
        // when window leaves scope.
        FakeEngine::state().reset();
        FakeEngine::state().dpi = row.dpi;
        auto window = openHostWindow();
        if (!CHECK(window))
            continue;
        const RECT rect = windowRect(window->windowHandle());
        CHECK_EQ(rect.left, row.expected.left);
        CHECK_EQ(rect.top, row.expected.top);
        CHECK_EQ(rect.right - rect.left, row.expected.right - row.expected.left);
        CHECK_EQ(rect.bottom - rect.top, row.expected.bottom - row.expected.top);
        wchar_t title[64] = {};
        GetWindowTextW(window->windowHandle(), title, 64);
        CHECK_EQ(std::wstring(title), std::wstring(L"Corvanta Tavo"));
        wchar_t className[64] = {};
        GetClassNameW(window->windowHandle(), className, 64);
        CHECK_EQ(std::wstring(className), std::wstring(L"HOST_RUNNER_WIN32_WINDOW"));
        // The engine's view is made for the client area of that size.
        const RECT client = window->clientArea();
        // The controller is sized to the client area, not to the outer window.
        CHECK_EQ(FakeEngine::state().controllerWidth, client.right - client.left);
        CHECK_EQ(FakeEngine::state().controllerHeight, client.bottom - client.top);
    }
}

HOST_TEST(windowStaysHiddenUntilTheEnginesFirstFrame)
{
    FakeEngine::state().reset();
    auto window = openHostWindow();
    if (!CHECK(window))
        return;
    HWND handle = window->windowHandle();
    // Right after opening, before any frame is dispatched, the window must still be hidden.
    CHECK(!IsWindowVisible(handle));
    CHECK_EQ(FakeEngine::state().framesPresented, 0);
    bool hiddenWhenFramePresented = false;
    // afterFrame runs inside the view procedure right after the host's next-frame callback, so it
    // sees the visibility that callback left.
    FakeEngine::state().afterFrame = [&] { hiddenWhenFramePresented = !IsWindowVisible(handle); };
    // The callback is set before the redraw is forced, or the frame could come before anyone listens.
    const auto& calls = FakeEngine::state().calls;
    const auto callback = std::find(calls.begin(), calls.end(), "set_next_frame_callback");
    const auto redraw = std::find(calls.begin(), calls.end(), "force_redraw");
    // find gives end() for a missing entry: a missing callback makes callback < redraw false, and
    // the second clause rejects a missing redraw.
    CHECK(callback < redraw && redraw != calls.end());

    // The frame was posted, so it only arrives when this thread dispatches messages.
    CHECK(host_test::pumpUntil([&] { return FakeEngine::state().framesPresented == 1; }));
    CHECK(!hiddenWhenFramePresented);
    CHECK(IsWindowVisible(handle));
}

HOST_TEST(pluginsAreRegisteredInOrderEachWithItsOwnRegistrar)
{
    FakeEngine::state().reset();
    auto window = openHostWindow();
    if (!CHECK(window))
        return;
    const std::vector<std::string> expected = {
        "app_links<-AppLinksPlugin",
        "file_selector<-FileSelectorPlugin",
        "bluetooth_thermal_printer<-BluetoothThermalPrinterPlugin",
        "screen_info<-ScreenInfoPlugin",
        "url_launcher<-UrlLauncherPlugin",
        "window_manager<-WindowManagerPlugin",
    };
    // Order matters, and each name shows which registrar reached which register function.
    CHECK_EQ(FakeEngine::state().registeredPlugins, expected);
}

HOST_TEST(viewIsAdoptedAndFollowsTheClientArea)
{
    FakeEngine::state().reset();
    auto window = openHostWindow();
    if (!CHECK(window))
        return;
    HWND view = FakeEngine::state().view;
    CHECK(view != nullptr);
    // Adoption means the parent is now the host window, not the fake's parking window.
    CHECK(GetParent(view) == window->windowHandle());
    CHECK(window->contentHandle() == view);
    CHECK(sameRect(childRectInParent(view), window->clientArea()));

    // The outer size is set to 900 wide; the frame makes the client narrower, which the next check
    // relies on.
    SetWindowPos(window->windowHandle(), nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const RECT client = window->clientArea();
    CHECK(client.right < 900);
    CHECK(sameRect(childRectInParent(view), client));
}

HOST_TEST(dpiChangeTakesTheSuggestedRectangle)
{
    FakeEngine::state().reset();
    auto window = openHostWindow();
    if (!CHECK(window))
        return;
    // A rectangle at 120 DPI size (1600 x 900) in a new place; the window must take it exactly.
    RECT suggested { 40, 50, 40 + 1600, 50 + 900 };
    const LRESULT result = SendMessageW(window->windowHandle(), WM_DPICHANGED, MAKEWPARAM(120, 120),
                                        reinterpret_cast<LPARAM>(&suggested));
    CHECK_EQ(result, 0);
    CHECK(sameRect(windowRect(window->windowHandle()), suggested));
    CHECK(sameRect(childRectInParent(FakeEngine::state().view), window->clientArea()));
}

HOST_TEST(activationFocusesTheView)
{
    FakeEngine::state().reset();
    auto window = openHostWindow();
    if (!CHECK(window))
        return;
    // Focus goes to the host window first, so the later check shows activation moved it to the
    // view.
    SetFocus(window->windowHandle());
    CHECK(GetFocus() != FakeEngine::state().view);
    CHECK_EQ(SendMessageW(window->windowHandle(), WM_ACTIVATE, WA_ACTIVE, 0), 0);
    CHECK(GetFocus() == FakeEngine::state().view);
}

HOST_TEST(fontChangeReachesTheEngineThenDefaultHandling)
{
    FakeEngine::state().reset();
    auto window = openHostWindow();
    if (!CHECK(window))
        return;
    auto& fake = FakeEngine::state();
    fake.calls.clear();
    const LRESULT result = SendMessageW(window->windowHandle(), WM_FONTCHANGE, 0, 0);
    // After the engine declines, the host's answer equals default handling of the same message.
    CHECK_EQ(result, DefWindowProcW(window->windowHandle(), WM_FONTCHANGE, 0, 0));
    // The log was cleared after opening, so it holds only this message: offered to the engine
    // first, then the fonts are reloaded.
    CHECK_EQ(fake.calls, (std::vector<std::string> { "offer_fontchange", "reload_fonts" }));
}

HOST_TEST(messageTheEngineHandlesGoesNoFurther)
{
    FakeEngine::state().reset();
    auto window = openHostWindow();
    if (!CHECK(window))
        return;
    auto& fake = FakeEngine::state();
    // For these messages the host must return the engine's 42 and skip its own handling.
    fake.consumedMessages = { WM_SIZE, WM_FONTCHANGE, WM_CLOSE };
    fake.consumedResult = 42;
    const RECT before = childRectInParent(fake.view);
    SetWindowPos(window->windowHandle(), nullptr, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // WM_SIZE was consumed, so the view keeps its old rectangle.
    CHECK(sameRect(childRectInParent(fake.view), before));
    CHECK_EQ(SendMessageW(window->windowHandle(), WM_FONTCHANGE, 0, 0), 42);
    CHECK_EQ(fake.fontReloads, 0);
    // A close the engine takes (the window manager's close event) leaves the window alive.
    CHECK_EQ(SendMessageW(window->windowHandle(), WM_CLOSE, 0, 0), 42);
    // The consumed close leaves the window alive.
    CHECK(IsWindow(window->windowHandle()));
}

HOST_TEST(failingEngineOrViewFailsTheOpeningAndLeavesNothing)
{
    // which picks the failure: 0 engine creation, 1 controller creation, 2 the view.
    for (int which = 0; which < 3; ++which) {
        FakeEngine::state().reset();
        FakeEngine::state().failEngine = which == 0;
        FakeEngine::state().failController = which == 1;
        FakeEngine::state().failView = which == 2;
        {
            HostWindow window(EngineProject(L"C:\\corvanta\\data"));
            CHECK(!window.openWindow(L"Corvanta Tavo", { 10, 10 }, { 1280, 720 }));
            CHECK(FakeEngine::state().registeredPlugins.empty());
        }
        // Checked after the window's scope ends, so the destructor's cleanup counts too; every
        // case must end with nothing alive.
        CHECK_EQ(FakeEngine::state().enginesAlive, 0);
        CHECK_EQ(FakeEngine::state().controllersAlive, 0);
    }
}

HOST_TEST(destroyingTheWindowReleasesTheEngineAndPostsQuit)
{
    FakeEngine::state().reset();
    auto window = openHostWindow();
    if (!CHECK(window))
        return;
    // With quit-on-close set, destroying the window posts WM_QUIT with exit code 0.
    window->setQuitWhenClosed(true);
    DestroyWindow(window->windowHandle());
    // A window destroyed from outside still clears the object's handle and controller.
    CHECK(window->windowHandle() == nullptr);
    CHECK(window->viewController() == nullptr);
    CHECK_EQ(FakeEngine::state().controllersAlive, 0);
    CHECK_EQ(FakeEngine::state().enginesAlive, 0);
    MSG message;
    CHECK(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    CHECK_EQ(message.wParam, 0u);
}

HOST_TEST(classIsUnregisteredWithTheLastWindowObject)
{
    FakeEngine::state().reset();
    {
        auto first = openHostWindow();
        auto second = openHostWindow();
        // Both objects share one class registration.
        CHECK_EQ(Win32Window::liveWindowCount(), 2);
        CHECK(Win32Window::classRegistered());
        first.reset();
        // The class stays registered while the second window object lives.
        CHECK(Win32Window::classRegistered());
        CHECK(second && IsWindow(second->windowHandle()));
    }
    CHECK_EQ(Win32Window::liveWindowCount(), 0);
    CHECK(!Win32Window::classRegistered());
    WNDCLASSW windowClass;
    // GetClassInfoW failing shows the system no longer has the class, not just that the flag is
    // clear.
    CHECK(!GetClassInfoW(GetModuleHandleW(nullptr), L"HOST_RUNNER_WIN32_WINDOW", &windowClass));
}

HOST_TEST_MAIN()
