#pragma once

#include "core_export.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

class AccessCheck;

/// Supervises the signed-in staff user while the program runs: realtime channels on the account's
/// staff users and on the online probe, a check every 3 s (auth user, online probe, the backend's
/// word on this machine's session), a 30 s offline countdown to "/no-internet", and the forced
/// log-out. Changes of any staff user of the account lead to the access check, watched through the
/// access guard's channel. One supervision per process; every start replaces the running one.
///
/// A start binds to the route page that holds the given screen (for the counter screen that is the
/// main frame's route), so supervision keeps running while the user moves between pages and ends
/// only with a stop, a log-out or the route itself.
class CORVANTA_CORE_EXPORT SessionGuard
{
public:
    /// Intervals in milliseconds; tests shorten them.
    struct Timing
    {
        int pollMs = 3000;
        int probeTimeoutMs = 10000;
        int offlineMs = 30000;
        int navigatingMs = 500;
    };
    static Timing& timing();

    /// The access check each start runs afresh and staff-user changes run again; none when null.
    /// The check must outlive supervision or be replaced before it goes.
    static void setAccessCheck(AccessCheck* check);

    /// Completes after the first check and the access check.
    static QCoro::Task<> start(QObject* screen);
    static void stop();
    /// Signs out, clears the local session record and opens "/login" alone. A second call while one
    /// runs (or before the next start) does nothing.
    static QCoro::Task<> forceLogout(QObject* screen);
    static void beginAccountSwitch();
    static void endAccountSwitch();

    // State, for the frame's diagnostics and for tests.
    static bool isSupervising();
    static bool hasOfflineCountdown();
    static bool wentOffline();
    static bool isLoggingOut();
    static bool isAccountSwitching();
    static QObject* boundScreen();
    static QStringList channelNames();
    /// Stops and forgets every mark and cached text, as at process start.
    static void reset();

private:
    static QCoro::Task<bool> loadLocalSession();
    static QCoro::Task<> checkFallback(QObject* screen);
    static void go(QObject* screen, const QString& route);
    static void startOfflineCountdown(QObject* screen);
    static void cancelOfflineCountdown();
    static QCoro::Task<> onSessionRowChanged(QObject* screen, QString username);
    static void openChannels(QObject* screen);
};
