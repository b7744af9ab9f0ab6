#pragma once

#include <string>
#include <vector>

/// Gives the process a console for diagnostics and points the C and C++ standard streams, and the
/// engine's, at it.
void attachDebugConsole();

/// The process's command-line arguments in UTF-8, without the program's name.
std::vector<std::string> entryPointArguments();

/// UTF-8 of a zero-terminated UTF-16 text; empty for null, empty or invalid UTF-16 (an unpaired
/// surrogate gives an empty text rather than a substitute character).
std::string toUtf8(const wchar_t* utf16);

/// The full path of the running executable; empty when it cannot be found.
std::wstring executablePath();
