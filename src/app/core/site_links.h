#pragma once

#include "core_export.h"

#include <QString>
#include <QUrl>

#include <functional>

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

    /// Opens a page in the external browser; false (or a throw) when it could not. Tests replace it.
    using Opener = std::function<bool(const QUrl&)>;
    static Opener& opener();
};
