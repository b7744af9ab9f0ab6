#pragma once

// Plain C++ without Qt, so that the cross-compiled check under wine builds it on its own.
#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <array>

/// The SendInput records that type one UTF-16 code unit as a Unicode key press.
class WindowsUnicodeInput
{
public:
    using SendInputFunction = UINT(WINAPI*)(UINT, LPINPUT, int);

    /// Key-down then key-up, virtual key 0, the unit as scan code, KEYEVENTF_UNICODE (plus KEYEVENTF_KEYUP
    /// on the second), time and extra information 0.
    static std::array<INPUT, 2> records(wchar_t unit);

    /// One call of `sendInput` (SendInput unless a test passes its own) with both records; its answer is
    /// returned as is.
    static UINT send(wchar_t unit, SendInputFunction sendInput = &::SendInput);
};

#endif
