/*
 * Provides a self-registering check harness. HOST_TEST defines a static function plus a static
 * Registration whose constructor appends it to cases() before main runs. CHECK and CHECK_EQ print
 * failures to stderr and bump one global counter without stopping the case. runAll runs cases in
 * registration order and marks a case failed if the counter moved during it. pumpUntil delivers
 * posted window messages on the test's own thread.
 */
#pragma once
// A small check harness for the host's tests under wine, where Qt Test is not available.

#include <windows.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace host_test {

struct Case
{
    const char* name;
    void (*run)();
};

// A function-local static is built on first use, so Registration objects created during static
// initialization always find a constructed vector.
inline std::vector<Case>& cases()
{
    static std::vector<Case> all;
    return all;
}

inline int& failures()
{
    static int count = 0;
    return count;
}

struct Registration
{
    Registration(const char* name, void (*run)()) { cases().push_back({ name, run }); }
};

// Returning ok lets a case write if (!CHECK(x)) return; to skip the checks that depend on x.
inline bool check(bool ok, const std::string& what, const char* file, int line)
{
    if (!ok) {
        ++failures();
        std::fprintf(stderr, "FAIL %s:%d: %s\n", file, line, what.c_str());
    }
    return ok;
}

// Wide strings print their ASCII and '?' for the rest; other types need an operator<<.
template <typename T> std::string show(const T& value)
{
    std::ostringstream out;
    if constexpr (std::is_same_v<T, std::wstring>) {
        for (wchar_t c : value)
            out << (c < 128 ? static_cast<char>(c) : '?');
    } else {
        out << value;
    }
    return out.str();
}

// {"a", "b"} prints as ["a", "b"].
inline std::string show(const std::vector<std::string>& values)
{
    std::string out = "[";
    for (size_t i = 0; i < values.size(); ++i)
        out += (i ? ", \"" : "\"") + values[i] + "\"";
    return out + "]";
}

inline int runAll()
{
    for (const auto& c : cases()) {
        const int before = failures();
        c.run();
        // A case passes when it added no failures, compared against the count taken before it ran.
        std::printf("%s %s\n", failures() == before ? "PASS" : "FAIL", c.name);
    }
    std::printf("%zu cases, %d failed checks\n", cases().size(), failures());
    std::fflush(stdout);
    // Any failed check makes the process exit with 1.
    return failures() == 0 ? 0 : 1;
}

/// Each side is evaluated once, whether the check passes or not.
template <typename A, typename E>
bool checkEqual(const A& actual, const E& expected, const char* what, const char* file, int line)
{
    if (actual == expected)
        return true;
    return check(false, std::string(what) + ": got " + show(actual) + ", expected " + show(expected), file, line);
}

/// Dispatches this thread's messages until the condition holds or about five seconds have gone by.
inline bool pumpUntil(const std::function<bool()>& condition)
{
    // Up to 500 rounds with a 10 ms sleep gives the five seconds; the condition is checked again
    // after draining so a satisfied wait does not sleep.
    for (int i = 0; i < 500 && !condition(); ++i) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (!condition())
            Sleep(10);
    }
    return condition();
}

} // namespace host_test

#define HOST_TEST(name)                                                                                                \
    static void name();                                                                                                \
    static host_test::Registration name##_registration(#name, name);                                                   \
    static void name()

#define CHECK(condition) host_test::check(static_cast<bool>(condition), #condition, __FILE__, __LINE__)
#define CHECK_EQ(actual, expected)                                                                                     \
    host_test::checkEqual((actual), (expected), #actual " == " #expected, __FILE__, __LINE__)

#define HOST_TEST_MAIN()                                                                                               \
    int main()                                                                                                         \
    {                                                                                                                  \
        return host_test::runAll();                                                                                    \
    }
