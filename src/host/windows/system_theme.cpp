/*
 * Reads the user's app theme from the registry and sets the window's DWM immersive-dark-mode
 * attribute to match. The attribute is set through a function pointer that
 * setWindowAttributeFunction can swap.
 */
#include "system_theme.h"

#include <dwmapi.h>

namespace {

constexpr wchar_t kThemeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kLightThemeValue[] = L"AppsUseLightTheme";

SetWindowAttributeFunction g_setWindowAttribute = DwmSetWindowAttribute;

} // namespace

SetWindowAttributeFunction setWindowAttributeFunction(SetWindowAttributeFunction function)
{
    SetWindowAttributeFunction previous = g_setWindowAttribute;
    // Passing null restores DwmSetWindowAttribute. The previous pointer is returned so that a
    // caller can put it back.
    g_setWindowAttribute = function ? function : DwmSetWindowAttribute;
    return previous;
}

void applySystemTheme(HWND window)
{
    DWORD lightTheme = 0;
    DWORD size = sizeof(lightTheme);
    const LSTATUS status
        = RegGetValueW(HKEY_CURRENT_USER, kThemeKey, kLightThemeValue, RRF_RT_REG_DWORD, nullptr, &lightTheme, &size);
    if (status != ERROR_SUCCESS)
        return;
    // A light theme is written explicitly too, so that switching back from dark takes effect.
    const BOOL dark = lightTheme == 0 ? TRUE : FALSE;
    g_setWindowAttribute(window, kDwmUseImmersiveDarkMode, &dark, sizeof(dark));
}
