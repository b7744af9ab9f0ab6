/*
 * Checks addresses by scheme before handing them to a system opener, and answers build-time
 * support and tutorial addresses that a build may replace with -D definitions.
 */
#include "platform/external_links.h"

#include "platform/system_opener.h"

// Build-time settings; a build for another support mailbox or channel passes its own with -D.
#ifndef CORVANTA_SUPPORT_EMAIL
#define CORVANTA_SUPPORT_EMAIL "support@corvanta.com"
#endif
#ifndef CORVANTA_WEBMAIL_COMPOSE
#define CORVANTA_WEBMAIL_COMPOSE "https://mail.google.com/mail/?view=cm&fs=1&to=" CORVANTA_SUPPORT_EMAIL "&su="
#endif
#ifndef CORVANTA_TUTORIAL_URL
#define CORVANTA_TUTORIAL_URL "https://www.youtube.com/@corvanta"
#endif

bool ExternalLinks::canOpen(const QUrl& url)
{
    // The scheme is compared lowercased: a mailto needs a path (its recipient), and http or https
    // needs a host, so any other scheme, such as file, is refused.
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool ExternalLinks::open(SystemOpener& opener, const QUrl& url)
{
    // The check runs first, so the opener never receives a refused address.
    if (!canOpen(url))
        return false;
    return opener.openUrl(url);
}

QString ExternalLinks::supportEmail()
{
    return QStringLiteral(CORVANTA_SUPPORT_EMAIL);
}

QString ExternalLinks::webMailComposeAddress()
{
    return QStringLiteral(CORVANTA_WEBMAIL_COMPOSE);
}

QString ExternalLinks::tutorialVideoAddress()
{
    return QStringLiteral(CORVANTA_TUTORIAL_URL);
}
