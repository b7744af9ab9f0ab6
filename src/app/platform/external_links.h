#pragma once

#include "core_export.h"

#include <QString>
#include <QUrl>

class SystemOpener;

/// Opens web and mail addresses in the user's browser or mail program. Only http, https and mailto
/// addresses are ever handed over: an address from the backend must never start a local program or
/// open a file.
class CORVANTA_CORE_EXPORT ExternalLinks
{
public:
    /// Whether the address is one this program opens.
    static bool canOpen(const QUrl& url);
    /// Opens the address through the opener; false when the address is refused or it could not be opened.
    static bool open(SystemOpener& opener, const QUrl& url);

    /// Build-time addresses of the help page.
    static QString supportEmail();
    /// The web-mail new-message address: already addressed to the support mailbox, it ends with the
    /// key of its subject parameter.
    static QString webMailComposeAddress();
    static QString tutorialVideoAddress();
};
