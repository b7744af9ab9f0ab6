// The title bar's theme from the user's registry value, seen at the DWM call.
#include "fake_engine.h"
#include "host_test.h"
#include "host_window.h"
#include "system_theme.h"

#include <windows.h>

#include <memory>

namespace {

// The per-user registry key whose AppsUseLightTheme value the tests write or delete to choose the
// theme the window should pick up.
constexpr wchar_t kKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// One recorded call to the window-attribute function, kept in arrival order in g_calls so a test
// can check which handle was set, which attribute, and the value sent.
struct AttributeCall
{
    HWND window;
    DWORD attribute;
    // The BOOL that was passed, or -1 when the size was not that of a BOOL, so a call with another
    // payload never matches TRUE or FALSE.
    BOOL value;
    DWORD size;
};
std::vector<AttributeCall> g_calls;

// Replaces the attribute setter once installed through setWindowAttributeFunction. It reads the
// value only when its size equals sizeof(BOOL), records the call, and reports success so the
// window carries on as if the call had been applied.
HRESULT WINAPI recordAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size)
{
    g_calls.push_back({ window, attribute, size == sizeof(BOOL) ? *static_cast<const BOOL*>(value) : -1, size });
    return S_OK;
}

// A negative value deletes AppsUseLightTheme, as for a user who never set it. Zero and above are
// written unchanged as a REG_DWORD, so 2 is stored as 2.
void setLightTheme(int value)
{
    if (value < 0) {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"AppsUseLightTheme");
        return;
    }
    const DWORD data = static_cast<DWORD>(value);
    RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"AppsUseLightTheme", REG_DWORD, &data, sizeof(data));
}

struct ThemeRow
{
    int registryValue; // -1: missing
    // How many attribute calls opening the window should make. It is 0 when the value is missing.
    int expectedCalls;
    BOOL expectedDark;
};

} // namespace

HOST_TEST(titleBarFollowsAppsUseLightTheme)
{
    setWindowAttributeFunction(recordAttribute);
    // 0 expects dark (TRUE). Both 1 and 2 expect light (FALSE), so any nonzero value counts as
    // light. A missing value expects no call at all.
    const ThemeRow rows[] = { { 0, 1, TRUE }, { 1, 1, FALSE }, { 2, 1, FALSE }, { -1, 0, FALSE } };
    for (const ThemeRow& row : rows) {
        setLightTheme(row.registryValue);
        // Cleared after the registry write and before the window opens, so only calls made while
        // opening this row's window are counted.
        g_calls.clear();
        FakeEngine::state().reset();
        auto window = std::make_unique<HostWindow>(EngineProject(L"C:\\data"));
        if (!CHECK(window->openWindow(L"Corvanta Tavo", { 10, 10 }, { 1280, 720 })))
            continue;
        // Also skips the field checks when no call was expected, since there is then no first call
        // to inspect.
        if (!CHECK_EQ(static_cast<int>(g_calls.size()), row.expectedCalls) || g_calls.empty())
            continue;
        CHECK(g_calls[0].window == window->windowHandle());
        CHECK_EQ(g_calls[0].attribute, 20ul);
        CHECK_EQ(g_calls[0].size, 4ul);
        CHECK_EQ(g_calls[0].value, row.expectedDark);
    }
    // Removes the hook so later tests reach the real function.
    setWindowAttributeFunction(nullptr);
}

HOST_TEST(colourModeSwitchIsAppliedOnColorizationChange)
{
    setWindowAttributeFunction(recordAttribute);
    setLightTheme(1);
    FakeEngine::state().reset();
    auto window = std::make_unique<HostWindow>(EngineProject(L"C:\\data"));
    if (CHECK(window->openWindow(L"Corvanta Tavo", { 10, 10 }, { 1280, 720 }))) {
        setLightTheme(0);
        // The value switches to dark only after the window is open, and the record is cleared, so
        // the one call expected can come only from handling the colour-change message.
        g_calls.clear();
        CHECK_EQ(SendMessageW(window->windowHandle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0), 0);
        CHECK_EQ(static_cast<int>(g_calls.size()), 1);
        if (!g_calls.empty())
            CHECK_EQ(g_calls[0].value, TRUE);
    }
    // Removes the hook and puts the value back to 1, the setting this test began with.
    setWindowAttributeFunction(nullptr);
    setLightTheme(1);
}

HOST_TEST(realDwmCallIsAccepted)
{
    setLightTheme(0);
    FakeEngine::state().reset();
    // No hook is installed, so the window makes the real attribute call while opening; the test
    // checks only that opening still succeeds.
    auto window = std::make_unique<HostWindow>(EngineProject(L"C:\\data"));
    CHECK(window->openWindow(L"Corvanta Tavo", { 10, 10 }, { 1280, 720 }));
    setLightTheme(1);
}

HOST_TEST_MAIN()
