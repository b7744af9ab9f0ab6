/*
 * Builds the two keyboard records that type one UTF-16 code unit as a Unicode key press, and hands
 * both to a SendInput-shaped function in a single call.
 */
#ifdef _WIN32

#include "platform/windows_unicode_input.h"

std::array<INPUT, 2> WindowsUnicodeInput::records(wchar_t unit)
{
    std::array<INPUT, 2> inputs {};
    for (INPUT& in : inputs) {
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = 0;
        in.ki.wScan = static_cast<WORD>(unit);
        in.ki.dwFlags = KEYEVENTF_UNICODE;
        in.ki.time = 0;
        in.ki.dwExtraInfo = 0;
    }
    // The records differ only in this flag, so the second one is the release of the first.
    inputs[1].ki.dwFlags |= KEYEVENTF_KEYUP;
    return inputs;
}

UINT WindowsUnicodeInput::send(wchar_t unit, SendInputFunction sendInput)
{
    // The records live on the stack, so nothing is left behind whatever SendInput answers.
    std::array<INPUT, 2> inputs = records(unit);
    return sendInput(static_cast<UINT>(inputs.size()), inputs.data(), static_cast<int>(sizeof(INPUT)));
}

#endif
