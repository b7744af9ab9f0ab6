#pragma once

#include <windows.h>

/// Gives the window's title bar the dark or light mode of the user's app theme. When the theme
/// cannot be read, the title bar keeps the system's default.
void applySystemTheme(HWND window);

/// The DWM call the theme goes through; tests swap it to see the call itself, since some systems
/// accept the attribute and do nothing with it.
using SetWindowAttributeFunction = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
SetWindowAttributeFunction setWindowAttributeFunction(SetWindowAttributeFunction function);

// mingw-w64's dwmapi.h predates this attribute.
inline constexpr DWORD kDwmUseImmersiveDarkMode = 20;
