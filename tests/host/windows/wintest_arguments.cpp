// Command-line arguments as the module receives them: split by the Windows rules and UTF-8 encoded.
// The real GetCommandLineW is used, so each command line runs in a child copy of this program.
#include "host_test.h"
#include "host_utils.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// The parent sets this only around CreateProcessW, so just the child inherits it and takes the
// printing branch in main.
constexpr wchar_t kChildVariable[] = L"CORVANTA_ARGUMENTS_CHILD";

// Two lowercase digits per byte, high nibble first ("A" gives "41"), so empty, non-ASCII and odd
// bytes cross the text-mode pipe unchanged; an empty argument gives an empty line.
std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Runs this program again with the arguments after the program's name and returns what the child's
// entryPointArguments gave, one hex-encoded argument a line.
std::vector<std::string> argumentsOfChild(const std::wstring& arguments)
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // The arguments are appended directly, so each row supplies its own leading space, or nothing.
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\"" + arguments;

    SECURITY_ATTRIBUTES inherit { sizeof(inherit), nullptr, TRUE };
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return { "<no pipe>" };
    // The read end is kept from the child, so the pipe reaches its end once the child exits.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process {};
    SetEnvironmentVariableW(kChildVariable, L"1");
    const BOOL started
        = CreateProcessW(self, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    SetEnvironmentVariableW(kChildVariable, nullptr);
    // The parent drops its write end before reading; otherwise ReadFile would never see the pipe
    // end and would block.
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        return { "<not started>" };
    }
    std::string output;
    char buffer[512];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof(buffer), &got, nullptr) && got > 0)
        output.append(buffer, got);
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    CloseHandle(readEnd);

    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = output.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') // the child's stdout is in text mode
            line.pop_back();
        lines.push_back(line);
    }
    // The child prints "end" last. A cut-off run gives "<incomplete>", which matches no expected
    // row.
    if (lines.empty() || lines.back() != "end")
        return { "<incomplete>" };
    lines.pop_back();
    return lines;
}

} // namespace

HOST_TEST(toUtf8ConvertsOrGivesEmpty)
{
    CHECK_EQ(toUtf8(nullptr), std::string());
    CHECK_EQ(toUtf8(L""), std::string());
    CHECK_EQ(toUtf8(L"plain"), std::string("plain"));
    // Bengali digits and a character outside the BMP (a surrogate pair).
    CHECK_EQ(toUtf8(L"\u09e7\u09e8 \U0001F48A"), std::string("\xe0\xa7\xa7\xe0\xa7\xa8 \xf0\x9f\x92\x8a"));
    // A lone surrogate makes the whole conversion empty, even though loneHigh also holds valid 'a'
    // and 'b'.
    const wchar_t loneHigh[] = { L'a', 0xD800, L'b', 0 };
    const wchar_t loneLow[] = { 0xDC00, 0 };
    CHECK_EQ(toUtf8(loneHigh), std::string());
    CHECK_EQ(toUtf8(loneLow), std::string());
}

HOST_TEST(commandLineArrivesSplitWithoutTheProgramName)
{
    struct Row
    {
        std::wstring arguments;
        std::vector<std::string> expected;
    };
    // The argument holding the unpaired surrogate arrives as an empty string while "after" still
    // arrives.
    const wchar_t loneSurrogate[] = { L' ', L'x', 0xD800, 0 };
    const Row rows[] = {
        { L"", {} },
        { L" one two", { hex("one"), hex("two") } },
        { L" \"a quoted argument\" next", { hex("a quoted argument"), hex("next") } },
        { L" --path=\"C:\\Program Files\\x\"", { hex("--path=C:\\Program Files\\x") } },
        { L" \"\"", { "" } },
        { L" \u09e7\u09e8", { hex("\xe0\xa7\xa7\xe0\xa7\xa8") } },
        { std::wstring(loneSurrogate) + L" after", { "", hex("after") } },
    };
    for (const Row& row : rows)
        CHECK_EQ(argumentsOfChild(row.arguments), row.expected);
}

int main()
{
    // The child branch prints each argument as hex and then "end", and skips the test cases.
    if (GetEnvironmentVariableW(kChildVariable, nullptr, 0) > 0) {
        for (const auto& argument : entryPointArguments())
            std::printf("%s\n", hex(argument).c_str());
        std::printf("end\n");
        std::fflush(stdout);
        return 0;
    }
    return host_test::runAll();
}
