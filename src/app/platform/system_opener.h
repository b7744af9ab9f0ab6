#pragma once

#include "core_export.h"

#include <QString>
#include <QUrl>

/// The system's file opener and URL launcher: opens a file with its default handler (for an
/// installer, starts it) and a page in the external browser. Users are given one (tests a recording
/// one) or hold the desktop's own.
class CORVANTA_CORE_EXPORT SystemOpener
{
public:
    struct Outcome
    {
        bool ok = false;
        QString message;
    };

    virtual ~SystemOpener() = default;

    virtual Outcome openFile(const QString& path);
    /// False when no application took the address.
    virtual bool openUrl(const QUrl& url);
};
