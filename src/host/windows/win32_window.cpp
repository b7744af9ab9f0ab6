/*
 * Implements a window base class with a lazily registered window class, DPI-scaled creation, one
 * child content window kept filling the client area, and title-bar theming. The object pointer
 * travels as CreateWindowExW's create parameter and is stored in GWLP_USERDATA on WM_NCCREATE.
 * Later messages then go to the virtual handleMessage. Subclasses hook in through onCreated, which
 * runs at the end of openWindow, and onDestroying, which runs on every closeWindow. A process-wide
 * count of objects lets closeWindow unregister the class once none remain.
 */
#include "win32_window.h"

#include "engine_api.h"
#include "system_theme.h"

namespace {

// Raised in the constructor and lowered in the destructor, so it counts objects rather than open
// windows.
int g_liveWindowCount = 0;

// Registers the window class once and unregisters it with the last window object; created on first
// use and deliberately never freed.
class WindowClassRegistrar
{
public:
    static WindowClassRegistrar* instance()
    {
        static auto* registrar = new WindowClassRegistrar();
        return registrar;
    }

    const wchar_t* windowClass()
    {
        // The class is registered only while unregistered, so after the last object unregisters
        // it, the next openWindow registers it again.
        if (!m_registered) {
            WNDCLASSW windowClass {};
            windowClass.style = CS_HREDRAW | CS_VREDRAW;
            windowClass.lpfnWndProc = Win32Window::windowProcedure;
            windowClass.cbClsExtra = 0;
            windowClass.cbWndExtra = 0;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            // The icon is loaded from the executable's resource kIconResourceId.
            windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(Win32Window::kIconResourceId));
            windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            windowClass.hbrBackground = nullptr;
            windowClass.lpszMenuName = nullptr;
            windowClass.lpszClassName = Win32Window::kWindowClassName;
            RegisterClassW(&windowClass);
            m_registered = true;
        }
        return Win32Window::kWindowClassName;
    }

    void unregisterWindowClass()
    {
        UnregisterClassW(Win32Window::kWindowClassName, nullptr);
        m_registered = false;
    }

    bool registered() const { return m_registered; }

private:
    bool m_registered = false;
};

int scaled(unsigned int logical, double scale)
{
    // The result truncates toward zero: 1280 logical units at a scale of 1.5 give 1920, and 10 at
    // 1.25 give 12.
    return static_cast<int>(logical * scale);
}

// Lets the title bar and borders follow the monitor's DPI on Windows 10 before 1703, where
// PerMonitorV2 does not do it yet; missing on other systems, which is fine.
void enableNonClientDpiScaling(HWND window)
{
    // The library reference is taken and released around the lookup, and the function is called
    // only when the export exists.
    HMODULE user32 = LoadLibraryA("User32.dll");
    if (!user32)
        return;
    using EnableNonClientDpiScaling = BOOL(WINAPI*)(HWND);
    auto enable = reinterpret_cast<EnableNonClientDpiScaling>(
        reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable)
        enable(window);
    FreeLibrary(user32);
}

} // namespace

Win32Window::Win32Window()
{
    ++g_liveWindowCount;
}

Win32Window::~Win32Window()
{
    // The count is lowered first so that the closeWindow below already counts this object as gone
    // and unregisters the class when it was the last one.
    --g_liveWindowCount;
    // Virtual calls from here reach this class's own hook only, as intended.
    closeWindow();
}

int Win32Window::liveWindowCount()
{
    return g_liveWindowCount;
}

bool Win32Window::classRegistered()
{
    return WindowClassRegistrar::instance()->registered();
}

bool Win32Window::openWindow(const std::wstring& title, const Point& origin, const Size& size)
{
    // Opening again first closes any current window, which also calls onDestroying.
    closeWindow();

    const wchar_t* windowClass = WindowClassRegistrar::instance()->windowClass();

    const POINT target { static_cast<LONG>(origin.x), static_cast<LONG>(origin.y) };
    HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
    // The monitor nearest the origin sets the scale; for example, 144 DPI gives 1.5, so an origin
    // of 10,10 becomes 15,15.
    const double scale = corvanta_monitor_dpi(monitor) / kReferenceDpi;

    // Passing this as the create parameter lets windowProcedure bind the handle to this object
    // during WM_NCCREATE, before CreateWindowExW returns.
    HWND window = CreateWindowExW(0, windowClass, title.c_str(), WS_OVERLAPPEDWINDOW, scaled(origin.x, scale),
                                  scaled(origin.y, scale), scaled(size.width, scale), scaled(size.height, scale),
                                  nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window)
        return false;

    applySystemTheme(window);
    // openWindow returns whatever onCreated returns, once the window exists and has its theme.
    return onCreated();
}

void Win32Window::closeWindow()
{
    // onDestroying runs on every call, even when no window exists, so overrides must tolerate
    // repeated calls.
    onDestroying();
    if (m_window) {
        DestroyWindow(m_window);
        m_window = nullptr;
    }
    // The class is unregistered only when no window objects remain; while any object lives, it
    // stays registered.
    if (g_liveWindowCount == 0)
        WindowClassRegistrar::instance()->unregisterWindowClass();
}

bool Win32Window::showWindow()
{
    return ShowWindow(m_window, SW_SHOWNORMAL) != 0;
}

void Win32Window::setContent(HWND content)
{
    m_child = content;
    // The content is reparented, sized to the client area at once, then given focus.
    SetParent(content, m_window);
    const RECT frame = clientArea();
    MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
    SetFocus(m_child);
}

void Win32Window::setQuitWhenClosed(bool quitWhenClosed)
{
    m_quitWhenClosed = quitWhenClosed;
}

RECT Win32Window::clientArea() const
{
    RECT frame {};
    GetClientRect(m_window, &frame);
    return frame;
}

LRESULT CALLBACK Win32Window::windowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    // The handle is recorded here because WM_NCCREATE arrives before CreateWindowExW returns.
    // Messages that come earlier, or that are for windows without user data, go to DefWindowProcW.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        enableNonClientDpiScaling(window);
        auto* self = static_cast<Win32Window*>(create->lpCreateParams);
        self->m_window = window;
    } else if (auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
        return self->handleMessage(window, message, wparam, lparam);
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    switch (message) {
    case WM_DESTROY:
        // The handle is cleared before closeWindow so that it does not call DestroyWindow on a
        // window already being destroyed; onDestroying still runs.
        m_window = nullptr;
        closeWindow();
        if (m_quitWhenClosed)
            PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        // lParam holds the position and size Windows suggests for the new DPI, and they are
        // applied as they are.
        auto* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE: {
        if (m_child) {
            const RECT frame = clientArea();
            // This keeps the content filling the client area after every resize.
            MoveWindow(m_child, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
        }
        return 0;
    }
    case WM_ACTIVATE:
        if (m_child)
            SetFocus(m_child);
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        applySystemTheme(m_window);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(m_window, message, wparam, lparam);
}

bool Win32Window::onCreated()
{
    return true;
}

void Win32Window::onDestroying() { }
