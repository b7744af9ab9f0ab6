/*
 * Windows helpers for the host's start-up. They give the process a console and point the standard
 * streams at it, read the command line as UTF-8 and find the executable's path.
 * entryPointArguments uses toUtf8 to convert each wide argument after the program's name.
 */
#include "host_utils.h"

#include "engine_api.h"

#include <windows.h>

#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <iostream>

void attachDebugConsole()
{
    // AllocConsole fails when the process already has a console, and the streams are then left as
    // they are.
    if (!AllocConsole())
        return;
    FILE* unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0)
        _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
    // This runs after the C streams are reopened so that the C++ streams stay in step with them,
    // and the engine's own streams are resynced after that.
    std::ios::sync_with_stdio();
    corvanta_resync_output_streams();
}

std::vector<std::string> entryPointArguments()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv)
        return {};
    std::vector<std::string> arguments;
    // The loop starts at 1 to skip argv[0], the program's name.
    for (int i = 1; i < argc; ++i)
        arguments.push_back(toUtf8(argv[i]));
    // The array from CommandLineToArgvW is freed with LocalFree only after every argument has been
    // copied into the result.
    LocalFree(argv);
    return arguments;
}

std::string toUtf8(const wchar_t* utf16)
{
    if (!utf16)
        return {};
    // The sizing pass uses length -1, so the count includes the terminator, which is then
    // subtracted. For example, L"ab" gives 3 and so a length of 2. Empty input gives 1 and invalid
    // input gives 0, and both return an empty text.
    const int withTerminator
        = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, -1, nullptr, 0, nullptr, nullptr);
    const int length = withTerminator - 1;
    if (length <= 0)
        return {};
    std::string utf8(static_cast<size_t>(length), '\0');
    // Exactly wcslen characters are converted, so no terminator is written into the buffer of size
    // length.
    const int converted = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, static_cast<int>(wcslen(utf16)),
                                              utf8.data(), length, nullptr, nullptr);
    if (converted == 0)
        return {};
    return utf8;
}

std::wstring executablePath()
{
    // Long paths exceed MAX_PATH; grow until the whole path fits.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        if (path.size() >= 32768)
            return {};
        path.resize(path.size() * 2);
    }
}
