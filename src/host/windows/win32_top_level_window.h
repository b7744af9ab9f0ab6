#pragma once

#include <windows.h>

#include <functional>

/// The window manager's operations on the host's top-level window, for the module's start-up
/// (size, centre, minimum size, show, focus) and its closing (close event, destroy). Sizes are in
/// logical units of 1/96 inch and follow the window's DPI.
class Win32TopLevelWindow
{
public:
    explicit Win32TopLevelWindow(HWND window);

    HWND window() const { return m_window; }
    void setSize(int width, int height);
    void centre();
    void setMinimumSize(int width, int height);
    void show();
    void focus();
    /// While set, a close asked for by the user does not destroy the window: the close-requested
    /// handler runs instead and decides (usually: tidy up, then destroy()).
    void setPreventClose(bool preventClose);
    void destroy();
    void setCloseRequestedHandler(std::function<void()> handler);

    /// Offered every top-level message before the window's own handling; true when consumed.
    bool handleMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);

    double scale() const;

private:
    HWND m_window;
    int m_minimumWidth = 0;
    int m_minimumHeight = 0;
    bool m_preventClose = false;
    std::function<void()> m_closeRequested;
};
