#pragma once

#include "core_export.h"

#include <QString>
#include <QUrl>

/// The web pages the sign-in screens link to, and the browser that opens them. The site's address
/// comes from the build (CORVANTA_SITE_URL in the environment overrides it).
class CORVANTA_CORE_EXPORT SiteLinks
{
public:
    static QString siteUrl();
    static QUrl helpPage();
    static QUrl privacyPage();
    /// Where the password-reset mail leads back to.
    static QString passwordResetRedirect();
};
