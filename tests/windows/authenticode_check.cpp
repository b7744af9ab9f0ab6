// Checks of the Authenticode verification; built with mingw-w64 and run under wine by
// scripts/test-windows-authenticode.sh. Plain C++: no Qt on the Windows side of this test.

#include "check_report.h"
#include "platform/win/authenticode_verifier.h"

#include <windows.h>

#include <cstdio>
#include <string>

int main()
{
    check(AuthenticodeVerifier::available(), "signatures can be checked");

    // This program itself is not signed.
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const AuthenticodeVerifier::Verdict unsigned_ = AuthenticodeVerifier::verify(self);
    check(!unsigned_.trusted, "an unsigned program is refused");
    check(!unsigned_.reason.empty(), "the refusal says why");
    std::printf("  status 0x%08lx: %s\n", static_cast<unsigned long>(unsigned_.status), unsigned_.reason.c_str());

    const AuthenticodeVerifier::Verdict missing = AuthenticodeVerifier::verify(L"C:\\no\\such\\installer.exe");
    check(!missing.trusted, "a missing file is refused");

    std::printf("%s\n", failedChecks() == 0 ? "ALL PASSED" : "FAILURES");
    return failedChecks() == 0 ? 0 : 1;
}
