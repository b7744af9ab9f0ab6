#pragma once

#include "core/core_export.h"

#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <functional>

/// The about page's update check, behind seams that start-up points at the update service: one
/// check session per tap (its retry asks the same service again) and the forced-update page.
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
    /// A new check session (a new update service) for one tap on "Check for Update".
    using SessionFactory = std::function<Check()>;
    /// Shows the forced-update page over the whole window; `retry` is the session's own check.
    using ForcedUpdatePage = std::function<void(QObject* context, const Result& result, Check retry)>;

    /// Default: a session whose check fails with "No update information", until the update service
    /// is wired in.
    static SessionFactory& sessionFactory();
    /// Default: writes the blocked result to the debug console.
    static ForcedUpdatePage& forcedUpdatePage();
    static void reset();

    static QString noUpdateInformation();
};
