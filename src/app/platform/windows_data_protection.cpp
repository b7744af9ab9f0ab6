/*
 * Seals and unseals bytes with the current user's data-protection API. Both public calls go
 * through one helper, which picks CryptProtectData or CryptUnprotectData by a flag and copies the
 * result into the caller's string.
 */
#include "platform/windows_data_protection.h"

#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// dpapi.h needs the types windows.h declares first.
#include <dpapi.h>

namespace {

bool run(bool sealing, const std::string& in, std::string* out)
{
    DATA_BLOB input { static_cast<DWORD>(in.size()), reinterpret_cast<BYTE*>(const_cast<char*>(in.data())) };
    DATA_BLOB output { 0, nullptr };
    const BOOL ok = sealing
        ? CryptProtectData(&input, L"Corvanta Tavo", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &output)
        : CryptUnprotectData(&input, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &output);
    // On failure `out` is left as it was and false is returned.
    if (!ok)
        return false;
    out->assign(reinterpret_cast<const char*>(output.pbData), output.cbData);
    // The API allocates the result buffer, so its bytes are copied out, wiped, then released with
    // LocalFree.
    SecureZeroMemory(output.pbData, output.cbData);
    LocalFree(output.pbData);
    return true;
}

} // namespace

bool WindowsDataProtection::protect(const std::string& plain, std::string* sealed)
{
    return run(true, plain, sealed);
}

bool WindowsDataProtection::unprotect(const std::string& sealed, std::string* plain)
{
    return run(false, sealed, plain);
}

#endif
