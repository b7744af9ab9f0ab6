#pragma once

// Build-time values the update check sends and uses. Each can be set when configuring the build
// (-DCORVANTA_BUILD_NUMBER=..., and so on, through the compiler's definitions).

#include "backend_config.h"

#include <QString>

#ifndef CORVANTA_BUILD_NUMBER
#define CORVANTA_BUILD_NUMBER "1"
#endif

// Tells the backend which build is calling; exactly 12 characters.
#ifndef CORVANTA_SIGNATURE_HASH
#define CORVANTA_SIGNATURE_HASH "cvq7d2a91f4e"
#endif

#ifndef CORVANTA_UPDATE_PAGE_URL
#define CORVANTA_UPDATE_PAGE_URL "https://www.corvanta.com/en/corvanta-quendra-app/"
#endif

namespace update_config {

inline QString appName()
{
    return QStringLiteral(CORVANTA_APP_NAME);
}
inline QString packageName()
{
    return QStringLiteral(CORVANTA_PACKAGE_NAME);
}
inline QString platform()
{
    return QStringLiteral("pc");
}
inline QString buildType()
{
    return QStringLiteral("app");
}
inline QString signatureHash()
{
    return QStringLiteral(CORVANTA_SIGNATURE_HASH);
}
inline QString defaultDownloadPage()
{
    return QStringLiteral(CORVANTA_UPDATE_PAGE_URL);
}
inline QString versionName()
{
    return QStringLiteral(CORVANTA_APP_VERSION);
}
inline QString buildNumber()
{
    return QStringLiteral(CORVANTA_BUILD_NUMBER);
}

} // namespace update_config
