/*
 * Runs WinVerifyTrust's generic Authenticode policy on one file with no UI, then turns its status
 * into a verdict and a short English reason. Each verify call is paired with a close call that
 * releases the state the first one keeps. Other systems always answer untrusted, with a reason
 * saying that signatures cannot be checked there.
 */
#include "platform/win/authenticode_verifier.h"

#ifdef _WIN32
// windows.h must come first: the trust headers rely on its types.
#include <windows.h>

#include <softpub.h>
#include <wintrust.h>
#endif

bool AuthenticodeVerifier::available()
{
#ifdef _WIN32
    return true;
#else
    return false;
#endif
}

AuthenticodeVerifier::Verdict AuthenticodeVerifier::verify(const std::wstring& path)
{
    Verdict verdict;
#ifdef _WIN32
    WINTRUST_FILE_INFO file {};
    file.cbStruct = sizeof(file);
    file.pcwszFilePath = path.c_str();

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    WINTRUST_DATA data {};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    data.dwProvFlags = WTD_SAFER_FLAG;

    // INVALID_HANDLE_VALUE as the window means no interactive window; only this first call's
    // status is kept.
    const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    // The verify call keeps state that only a close call releases.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);

    verdict.status = status;
    verdict.trusted = status == ERROR_SUCCESS;
    // The status and the labels are compared as unsigned values, so the negative HRESULT-style
    // codes match their constants.
    switch (static_cast<unsigned long>(status)) {
    case ERROR_SUCCESS:
        break;
    // A missing signature, a file form the provider cannot read and an unknown provider are all
    // reported as unsigned.
    case static_cast<unsigned long>(TRUST_E_NOSIGNATURE):
    case static_cast<unsigned long>(TRUST_E_SUBJECT_FORM_UNKNOWN):
    case static_cast<unsigned long>(TRUST_E_PROVIDER_UNKNOWN):
        verdict.reason = "the installer is not signed";
        break;
    case static_cast<unsigned long>(TRUST_E_BAD_DIGEST):
        verdict.reason = "the installer does not match its signature";
        break;
    case static_cast<unsigned long>(TRUST_E_EXPLICIT_DISTRUST):
    case static_cast<unsigned long>(TRUST_E_SUBJECT_NOT_TRUSTED):
    case static_cast<unsigned long>(CRYPT_E_SECURITY_SETTINGS):
        verdict.reason = "the installer's signer is not trusted";
        break;
    // Any unlisted status keeps trusted false and gets the generic reason; the raw code stays in
    // verdict.status.
    default:
        verdict.reason = "the installer's signature could not be verified";
        break;
    }
#else
    (void)path;
    verdict.reason = "signatures cannot be checked on this system";
#endif
    return verdict;
}
