#pragma once

#include <windows.h>

#include <string>

/// A top-level window with DPI scaling, the system's title-bar theme and one child content window
/// that always fills the client area.
class Win32Window
{
public:
    struct Point
    {
        unsigned int x;
        unsigned int y;
    };
    struct Size
    {
        unsigned int width;
        unsigned int height;
    };

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    /// Creates the window, hidden, at an origin and of a size in logical units of 1/96 inch, scaled to
    /// the DPI of the monitor nearest the origin. False when the window or its content cannot be made.
    bool openWindow(const std::wstring& title, const Point& origin, const Size& size);
    void closeWindow();
    bool showWindow();
    void setContent(HWND content);
    void setQuitWhenClosed(bool quitWhenClosed);
    RECT clientArea() const;

    HWND windowHandle() const { return m_window; }
    HWND contentHandle() const { return m_child; }

    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

    /// Process-wide count of window objects alive; the class is unregistered when it drops to 0.
    static int liveWindowCount();
    static bool classRegistered();

    static constexpr wchar_t kWindowClassName[] = L"HOST_RUNNER_WIN32_WINDOW";
    static constexpr int kIconResourceId = 101;
    static constexpr double kReferenceDpi = 96.0;

protected:
    virtual LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    virtual bool onCreated();
    virtual void onDestroying();

private:
    bool m_quitWhenClosed = false;
    HWND m_window = nullptr;
    HWND m_child = nullptr;
};
