#pragma once

#include "core_export.h"

#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <functional>

/// The about page's update check: one check session per tap (its retry asks the same service
/// again) and the forced-update page. The program's asks the update service; tests give their own.
class CORVANTA_CORE_EXPORT AboutUpdateCheck
{
public:
    struct Result
    {
        bool blocked = false; // maintenance or a forced update: the program must not go on
        bool optionalUpdate = false;
        QString title;
        QString message;
        QString updateUrl;
    };
    /// Runs the access check once; throws on failure. Called again for the forced-update page's retry.
    using Check = std::function<QCoro::Task<Result>()>;

    virtual ~AboutUpdateCheck() = default;

    /// A new check session (a new update service) for one tap on "Check for Update".
    virtual Check newSession() = 0;
    /// Shows the forced-update page over the whole window; `retry` is the session's own check.
    virtual void showForcedUpdate(QObject* context, const Result& result, Check retry) = 0;

    /// What a page without an update service does: every check fails with "No update information",
    /// and a blocked result is only written to the debug console.
    static AboutUpdateCheck& none();
    static QString noUpdateInformation();
};
