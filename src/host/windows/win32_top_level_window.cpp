/*
 * Wraps an existing top-level HWND for window-manager operations, converting logical sizes to
 * pixels by the window's DPI over 96. The minimum size and the prevent-close flag are stored here
 * and acted on in handleMessage. WM_GETMINMAXINFO applies the minimum as the tracking limit, and
 * WM_CLOSE, while prevented, runs the close-requested handler instead of closing. Changes go
 * through SetWindowPos without touching Z order or activation.
 */
#include "win32_top_level_window.h"

#include <utility>

namespace {

UINT windowDpi(HWND window)
{
    // GetDpiForWindow exists from Windows 10 1607 on; older systems run at the system DPI.
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    // The function is looked up once per process and cached in the static; it is null where user32
    // has no such export.
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow) {
        // A zero DPI from the call falls back to the screen's horizontal DPI, and that falls back
        // to 96 when it is not positive.
        if (const UINT dpi = getDpiForWindow(window))
            return dpi;
    }
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

} // namespace

Win32TopLevelWindow::Win32TopLevelWindow(HWND window)
    : m_window(window)
{
}

double Win32TopLevelWindow::scale() const
{
    // For example, 144 DPI gives 1.5 and 96 gives 1.0.
    return windowDpi(m_window) / 96.0;
}

void Win32TopLevelWindow::setSize(int width, int height)
{
    const double factor = scale();
    // The result truncates, so at a scale of 1.25 a width of 1001 logical units becomes 1251
    // pixels (from 1251.25). This sets the outer frame size.
    SetWindowPos(m_window, nullptr, 0, 0, static_cast<int>(width * factor), static_cast<int>(height * factor),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32TopLevelWindow::centre()
{
    RECT frame {};
    GetWindowRect(m_window, &frame);
    MONITORINFO monitor {};
    monitor.cbSize = sizeof(monitor);
    if (!GetMonitorInfoW(MonitorFromWindow(m_window, MONITOR_DEFAULTTONEAREST), &monitor))
        return;
    const RECT& work = monitor.rcWork;
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    // The outer frame is centred in the monitor's work area. For example, a window 1200 wide in a
    // work area 1920 wide starting at 0 gets a left edge of 360.
    const int left = work.left + ((work.right - work.left) - width) / 2;
    const int top = work.top + ((work.bottom - work.top) - height) / 2;
    SetWindowPos(m_window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32TopLevelWindow::setMinimumSize(int width, int height)
{
    m_minimumWidth = width;
    m_minimumHeight = height;
    // Grow a window that is already smaller; the tracking limit only acts on the next resize.
    RECT frame {};
    GetWindowRect(m_window, &frame);
    const double factor = scale();
    const int minimumWidth = static_cast<int>(width * factor);
    const int minimumHeight = static_cast<int>(height * factor);
    const int currentWidth = frame.right - frame.left;
    const int currentHeight = frame.bottom - frame.top;
    // Only a dimension below its minimum grows, and the other keeps its current size.
    if (currentWidth < minimumWidth || currentHeight < minimumHeight) {
        SetWindowPos(m_window, nullptr, 0, 0, currentWidth < minimumWidth ? minimumWidth : currentWidth,
                     currentHeight < minimumHeight ? minimumHeight : currentHeight,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void Win32TopLevelWindow::show()
{
    ShowWindow(m_window, SW_SHOWNORMAL);
}

void Win32TopLevelWindow::focus()
{
    SetForegroundWindow(m_window);
    SetFocus(m_window);
}

void Win32TopLevelWindow::setPreventClose(bool preventClose)
{
    m_preventClose = preventClose;
}

void Win32TopLevelWindow::destroy()
{
    DestroyWindow(m_window);
}

void Win32TopLevelWindow::setCloseRequestedHandler(std::function<void()> handler)
{
    m_closeRequested = std::move(handler);
}

bool Win32TopLevelWindow::handleMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result)
{
    (void)wparam;
    switch (message) {
    case WM_GETMINMAXINFO: {
        // With no minimum set, the message is left to the window's own handling.
        if (m_minimumWidth <= 0 && m_minimumHeight <= 0)
            return false;
        auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
        const double factor = scale();
        // The limit is converted on each message, so it follows DPI changes.
        info->ptMinTrackSize.x = static_cast<LONG>(m_minimumWidth * factor);
        info->ptMinTrackSize.y = static_cast<LONG>(m_minimumHeight * factor);
        *result = 0;
        return true;
    }
    case WM_CLOSE:
        // When closing is allowed, the message is left unconsumed so the window's own handling
        // closes it.
        if (!m_preventClose)
            return false;
        if (m_closeRequested)
            m_closeRequested();
        *result = 0;
        return true;
    default:
        return false;
    }
}
