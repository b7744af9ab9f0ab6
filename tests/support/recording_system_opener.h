#pragma once

#include "platform/system_opener.h"

#include <QList>
#include <QStringList>
#include <QUrl>

/// A system opener that records each file and address instead of opening it, and answers the set outcomes.
class RecordingSystemOpener : public SystemOpener
{
public:
    QStringList files;
    QList<QUrl> urls;
    Outcome fileOutcome { true, QString() };
    bool urlOutcome = true;

    Outcome openFile(const QString& path) override
    {
        files << path;
        return fileOutcome;
    }
    bool openUrl(const QUrl& url) override
    {
        urls << url;
        return urlOutcome;
    }
};
