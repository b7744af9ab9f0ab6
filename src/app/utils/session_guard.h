#pragma once

#include "core_export.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include <qcorotask.h>

class AccessCheck;
class AccessGuard;
class Preferences;

namespace backend {
class SupabaseClient;
}

/// Supervises the signed-in staff user while the program runs: realtime channels on the account's
/// staff users and on the online probe, a check every 3 s (auth user, online probe, the backend's
/// word on this machine's session), a 30 s offline countdown to "/no-internet", and the forced
/// log-out. Changes of any staff user of the account lead to the access check, watched through the
/// access guard's channel. The program has one, owned by its supervision object; every start
/// replaces the running supervision.
///
/// A start binds to the route page that holds the given screen (for the counter screen that is the
/// main frame's route), so supervision keeps running while the user moves between pages and ends
/// only with a stop, a log-out or the route itself.
class CORVANTA_CORE_EXPORT SessionGuard : public QObject
{
    Q_OBJECT
public:
    /// Intervals in milliseconds; tests shorten them.
    struct Timing
    {
        int pollMs = 3000;
        int probeTimeoutMs = 10000;
        int offlineMs = 30000;
        int navigatingMs = 500;
    };
    /// Runs the guard's timed work. Qt timers on the event loop unless replaced, so that a test can step a
    /// clock of its own instead of waiting on the wall clock.
    class Timers
    {
    public:
        virtual ~Timers() = default;
        /// Calls `fire` once `ms` have passed, and again every `ms` when `repeating`, until cancelled.
        /// Answers the timer's id, never 0.
        virtual int start(int ms, bool repeating, std::function<void()> fire) = 0;
        /// Stops the timer; an id that is unknown or has fired is ignored.
        virtual void cancel(int id) = 0;
    };

    /// client: whose auth user is checked, where the channels open and the log-out signs out (none: no
    /// channels, no sign-out, and no auth user, so a start logs out); prefs: the store holding the local
    /// session record. staffWatch: the access guard whose channel watches the account's staff users while
    /// this supervises; none when null. All must outlive this guard.
    SessionGuard(backend::SupabaseClient* client, Preferences& prefs, AccessGuard* staffWatch = nullptr,
                 QObject* parent = nullptr);
    /// Ends supervision without the stop's diagnostic lines.
    ~SessionGuard() override;

    Timing& timing();
    /// Replaces the timers while nothing is supervised; none puts the event loop's back. They must outlive
    /// this guard.
    void setTimers(Timers* timers);

    /// The access check each start runs afresh and staff-user changes run again; none when null.
    /// The check must outlive supervision or be replaced before it goes.
    void setAccessCheck(AccessCheck* check);

    /// Completes after the first check and the access check.
    QCoro::Task<> start(QObject* screen);
    void stop();
    /// Signs out, clears the local session record and opens "/login" alone. A second call while one
    /// runs (or before the next start) does nothing.
    QCoro::Task<> forceLogout(QObject* screen);
    void beginAccountSwitch();
    void endAccountSwitch();

    // State, for the frame's diagnostics and for tests.
    bool isSupervising();
    bool hasOfflineCountdown();
    bool wentOffline();
    bool isLoggingOut();
    bool isAccountSwitching();
    QObject* boundScreen();
    QStringList channelNames();

private:
    QCoro::Task<bool> loadLocalSession();
    QCoro::Task<> checkFallback(QObject* screen);
    void go(QObject* screen, const QString& route);
    void startOfflineCountdown(QObject* screen);
    void cancelOfflineCountdown();
    void dropTimer(int& id);
    QCoro::Task<> onSessionRowChanged(QObject* screen, QString username);
    void openChannels(QObject* screen);
    /// Ends timers, channels and the staff-user watch; work begun before ends quietly after its waits.
    void endSupervision();

    struct State;
    std::unique_ptr<State> m_state;
    State& state() const { return *m_state; }
};
