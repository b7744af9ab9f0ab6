#pragma once

// The PASS and FAIL lines of the Windows check programs and the count of failed checks that decides their exit
// status. Plain C++: the programs are built with mingw-w64 and run under wine, without Qt.

#include <cstdio>

namespace check_report_detail {
inline int failures = 0;
} // namespace check_report_detail

inline void check(bool ok, const char* what)
{
    std::printf("%s: %s\n", ok ? "PASS" : "FAIL", what);
    if (!ok)
        ++check_report_detail::failures;
}

inline int failedChecks()
{
    return check_report_detail::failures;
}
