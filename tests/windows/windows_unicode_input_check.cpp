// Checks, under wine, the SendInput records that type a barcode on Windows: their fields, one call per
// UTF-16 code unit, and that the system turns them back into the same characters for the focused window.
// Built and run by scripts/test-windows-keys.sh; plain Win32, no Qt.
#include "check_report.h"
#include "platform/windows_unicode_input.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Call
{
    UINT count;
    int size;
    std::vector<INPUT> inputs;
};
std::vector<Call> g_calls;

UINT WINAPI recordingSendInput(UINT count, LPINPUT inputs, int size)
{
    g_calls.push_back({ count, size, std::vector<INPUT>(inputs, inputs + count) });
    return 0; // a refusal: the caller must not care
}

bool isUnicodeKey(const INPUT& in, wchar_t unit, DWORD flags)
{
    return in.type == INPUT_KEYBOARD && in.ki.wVk == 0 && in.ki.wScan == unit && in.ki.dwFlags == flags
        && in.ki.time == 0 && in.ki.dwExtraInfo == 0;
}

std::wstring g_received;

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_CHAR)
        g_received.push_back(static_cast<wchar_t>(wParam));
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void pumpFor(DWORD ms)
{
    const DWORD end = GetTickCount() + ms;
    MSG msg;
    while (GetTickCount() < end) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(10);
    }
}

} // namespace

int main()
{
    const auto records = WindowsUnicodeInput::records(L'7');
    check(KEYEVENTF_UNICODE == 4 && KEYEVENTF_KEYUP == 2 && INPUT_KEYBOARD == 1, "flag and type values");
    check(isUnicodeKey(records[0], L'7', 4), "first record is the key-down of the unit");
    check(isUnicodeKey(records[1], L'7', 6), "second record is the key-up of the unit");

    // "A" and U+1F600: three code units, one call of two records each.
    const std::wstring text = L"A\U0001F600";
    check(text.size() == 3, "U+1F600 is two UTF-16 units");
    for (wchar_t unit : text)
        WindowsUnicodeInput::send(unit, &recordingSendInput);
    bool callsOk = g_calls.size() == 3;
    for (size_t i = 0; callsOk && i < g_calls.size(); ++i) {
        const Call& c = g_calls[i];
        callsOk = c.count == 2 && c.size == static_cast<int>(sizeof(INPUT)) && isUnicodeKey(c.inputs[0], text[i], 4)
            && isUnicodeKey(c.inputs[1], text[i], 6);
    }
    check(callsOk, "one SendInput call per unit, two records of sizeof(INPUT), surrogates in order");
    check(g_calls.size() == 3 && g_calls[1].inputs[0].ki.wScan == 0xD83D && g_calls[2].inputs[0].ki.wScan == 0xDE00,
          "high surrogate first, then low");

    // The real SendInput: the focused window receives the characters, and nothing after them.
    WNDCLASSW wc {};
    wc.lpfnWndProc = windowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"CorvantaKeyCheck";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"Corvanta key check", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                                300, 200, nullptr, nullptr, wc.hInstance, nullptr);
    check(hwnd != nullptr, "test window created");
    if (hwnd) {
        SetForegroundWindow(hwnd);
        SetFocus(hwnd);
        pumpFor(300);
        const std::wstring barcode = L"Zé9-";
        UINT accepted = 0;
        for (wchar_t unit : barcode)
            accepted += WindowsUnicodeInput::send(unit);
        check(accepted == 2 * barcode.size(), "SendInput accepted every record");
        pumpFor(500);
        check(g_received == barcode, "the focused window received exactly the barcode's characters");
        DestroyWindow(hwnd);
    }

    std::printf("%s: %d failure(s)\n", failedChecks() ? "FAILED" : "OK", failedChecks());
    return failedChecks() ? 1 : 0;
}
