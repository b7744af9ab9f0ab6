#pragma once

// Plain C++ without Qt, so that the check builds and is tested on its own with mingw-w64.

#include <string>

/// Verifies a file's Authenticode signature through WinVerifyTrust (the signature is present,
/// chains to a trusted root and matches the file's content). Off Windows nothing can be checked.
class AuthenticodeVerifier
{
public:
    struct Verdict
    {
        bool trusted = false;
        /// WinVerifyTrust's answer (0 when trusted).
        long status = 0;
        /// Why the file is not trusted; empty when it is.
        std::string reason;
    };

    static Verdict verify(const std::wstring& path);
    /// Whether this build can check signatures at all.
    static bool available();
};
