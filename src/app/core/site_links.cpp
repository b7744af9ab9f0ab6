/*
 * Builds the sign-in links from one site root: the environment variable when it is set and not
 * blank, else the built-in default.
 */
#include "core/site_links.h"

namespace {

const char* const kDefaultSite = "https://corvanta.app";

} // namespace

QString SiteLinks::siteUrl()
{
    const QString fromEnv = qEnvironmentVariable("CORVANTA_SITE_URL").trimmed();
    QString site = fromEnv.isEmpty() ? QString::fromLatin1(kDefaultSite) : fromEnv;
    // Strips every trailing slash so appended paths never double one; a root of only slashes
    // becomes empty.
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return site;
}

QUrl SiteLinks::helpPage()
{
    return QUrl(siteUrl() + QStringLiteral("/en/contact/"));
}

QUrl SiteLinks::privacyPage()
{
    return QUrl(siteUrl() + QStringLiteral("/en/corvanta-quendra-app/"));
}

QString SiteLinks::passwordResetRedirect()
{
    return siteUrl() + QStringLiteral("/reset-password");
}
