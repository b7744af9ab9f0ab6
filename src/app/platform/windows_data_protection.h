#pragma once

// Plain C++ without Qt, so that the cross-compiled check under wine builds it on its own.
#ifdef _WIN32

#include <string>

/// The current user's data-protection API (CryptProtectData / CryptUnprotectData), without UI.
class WindowsDataProtection
{
public:
    /// Seals bytes so that only this Windows user can unseal them; false when the call fails.
    static bool protect(const std::string& plain, std::string* sealed);
    static bool unprotect(const std::string& sealed, std::string* plain);
};

#endif
