#pragma once

#include "core_export.h"

#include <QString>
#include <QUrl>

#include <functional>

/// Opens web and mail addresses in the user's browser or mail program. Only http, https and mailto
/// addresses are ever handed over: an address from the backend must never start a local program or
/// open a file.
class CORVANTA_CORE_EXPORT ExternalLinks
{
public:
    using Opener = std::function<bool(const QUrl& url)>;

    /// Whether the address is one this program opens.
    static bool canOpen(const QUrl& url);
    /// False when the address is refused or the system could not open it.
    static bool open(const QUrl& url);

    /// The system's opener (QDesktopServices) unless a test put another in place.
    static Opener& opener();
    static void reset();

    /// Build-time addresses of the help page.
    static QString supportEmail();
    /// The web-mail new-message address: already addressed to the support mailbox, it ends with the
    /// key of its subject parameter.
    static QString webMailComposeAddress();
    static QString tutorialVideoAddress();
};
