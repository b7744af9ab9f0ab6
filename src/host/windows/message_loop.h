#pragma once

#include <windows.h>

using GetMessageFunction = BOOL(WINAPI*)(LPMSG, HWND, UINT, UINT);

/// Translates and dispatches the thread's messages until WM_QUIT. Returns 0 then, or 1 when the
/// queue reports an error (GetMessage's -1 is not a message and would otherwise repeat for ever).
int runMessageLoop(GetMessageFunction getMessage = GetMessageW);
