// Cross-compiled with mingw-w64 and run under wine: a secret sealed with the user's data-protection
// API comes back unchanged, the sealed bytes do not hold it in the clear, and truncated bytes fail.
#include "check_report.h"
#include "platform/windows_data_protection.h"

#include <string>

int main()
{
    const std::string secret = "session-token-0123456789abcdef";
    std::string sealed;
    check(WindowsDataProtection::protect(secret, &sealed), "protect succeeds");
    check(sealed.find(secret) == std::string::npos, "sealed bytes do not hold the secret");
    std::string plain;
    check(WindowsDataProtection::unprotect(sealed, &plain) && plain == secret, "unprotect gives the secret back");
    check(!WindowsDataProtection::unprotect(sealed.substr(0, sealed.size() / 2), &plain),
          "truncated bytes are refused");
    return failedChecks() == 0 ? 0 : 1;
}
