#pragma once

#include "core_export.h"

#include <QJsonObject>
#include <QString>

/// The backend's answer to the update and maintenance check, read leniently: a flag is true only
/// when the answer holds the boolean true, a missing text is empty and a missing number is 0.
class CORVANTA_CORE_EXPORT AppUpdateResult
{
public:
    bool mustUpdate = false;
    bool canUse = false;
    bool showNotice = false;
    QString title;
    QString message;
    QString updateUrl;
    qint64 currentVersionCode = 0;
    qint64 minVersionCode = 0;
    qint64 latestVersionCode = 0;
    QString latestVersionName;
    bool maintenanceMode = false;

    static AppUpdateResult fromMap(const QJsonObject& map);

    /// The program may not run: maintenance, not allowed to run, or an update that is due. The
    /// start-up gate and the about page hold the user on the forced-update page for this.
    bool isBlocked() const;
    /// The narrower rule of the guard that watches a running sales page: maintenance or a due
    /// update only. A build that may not run but needs no update is left alone while it runs.
    bool isForcedWhileRunning() const;
    /// An update is offered but not required.
    bool hasOptionalUpdate() const;

    /// Reads a version code: integers as they are, real numbers truncated toward zero, anything
    /// else parsed from its text as a decimal integer, 0 when that fails.
    static qint64 readCode(const QJsonValue& value);
};
