// Cross-compiled with mingw-w64 and run under wine: a secret sealed with the user's data-protection
// API comes back unchanged, the sealed bytes do not hold it in the clear, and truncated bytes fail.
#include "platform/windows_data_protection.h"

#include <cstdio>
#include <string>

int main()
{
    int failures = 0;
    const auto expect = [&failures](bool ok, const char* what) {
        std::printf("%s: %s\n", ok ? "PASS" : "FAIL", what);
        failures += ok ? 0 : 1;
    };
    const std::string secret = "session-token-0123456789abcdef";
    std::string sealed;
    expect(WindowsDataProtection::protect(secret, &sealed), "protect succeeds");
    expect(sealed.find(secret) == std::string::npos, "sealed bytes do not hold the secret");
    std::string plain;
    expect(WindowsDataProtection::unprotect(sealed, &plain) && plain == secret, "unprotect gives the secret back");
    expect(!WindowsDataProtection::unprotect(sealed.substr(0, sealed.size() / 2), &plain),
           "truncated bytes are refused");
    return failures == 0 ? 0 : 1;
}
