#pragma once

#include "core_export.h"
#include "utils/access_check.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcorotask.h>

#include <functional>

class Preferences;
class QTimer;

namespace backend {
class RealtimeChannel;
class SupabaseClient;
} // namespace backend

/// Keeps the signed-in staff user within what the backend allows: asks check_owner_role every few
/// seconds, shortly after every change of the staff-user table, and when asked; sends the user to
/// the account-status page while access is restricted, back to the sales page when it is granted,
/// and logs out a user the backend no longer knows. The program has one, owned by its supervision object.
///
/// Each start binds the periodic check and the change listener to the screen it is given (the main
/// frame), replacing what an earlier start bound; stop() ends both (the listener stays while session
/// supervision watches). So after a log-out and a new sign-in the checks follow the new frame.
class CORVANTA_CORE_EXPORT AccessGuard : public QObject, public AccessCheck
{
    Q_OBJECT
public:
    struct Timing
    {
        int checkIntervalMs = 3000;
        int debounceMs = 300;
        int navigationHoldMs = 500;
    };
    /// How the guard reaches the main frame and the session; installed by the application module.
    struct Actions
    {
        std::function<void()> gotoHome;
        std::function<void(const QString& status)> gotoAccountStatus;
        /// Signs out, clears the local session record and opens "/login" while the screen is shown.
        std::function<QCoro::Task<>(QObject* screen)> forceLogout;
        /// Whether the account-status page, or the owner assignment opened from it, is on screen.
        std::function<bool()> accountStatusShown;
    };

    /// Asks the backend what the staff user of the account may do: the decoded answer of check_owner_role
    /// (`status`, `role`); throws when the call fails.
    using RoleCheck = std::function<QCoro::Task<QJsonObject>(const QString& accountId, const QString& userName)>;

    /// client: where the staff-user channel opens and the default log-out signs out (none: neither happens);
    /// prefs: the store holding the local session record. Both must outlive the guard.
    AccessGuard(backend::SupabaseClient* client, Preferences& prefs, QObject* parent = nullptr);
    /// Stops the checks and closes the channel.
    ~AccessGuard() override;

    void setTiming(const Timing& timing);
    Timing timing() const { return m_timing; }
    void setActions(Actions actions);
    /// Installed by whoever builds the guard (the program's is AccountCheckService over its client); until then every
    /// check fails and moves nothing.
    void setRoleCheck(RoleCheck roleCheck) { m_roleCheck = std::move(roleCheck); }
    /// Back to the defaults: no frame operations, the guard's own log-out.
    void resetActions();

    /// Forgets the block, binds the periodic check and the staff-table listener to the screen, and
    /// checks at once. Completes after that check.
    QCoro::Task<> start(QObject* screen);
    /// Ends the periodic check, and the listener and a pending debounced check unless session
    /// supervision watches the staff users.
    void stop();
    /// One access check for the screen; dropped while another runs or just after a navigation.
    QCoro::Task<> check(QObject* screen);
    QCoro::Task<> restart(QObject* screen) override { return start(screen); }
    QCoro::Task<> recheck(QObject* screen) override { return check(screen); }
    /// Clears the blocked mark and the remembered status (every start does this first).
    void forgetBlock();

    /// Session supervision watches the account's staff users through this guard's channel: the
    /// channel stays open for it until unwatchStaffUsers(), and a (debounced) change runs onChange
    /// instead of the guard's own check. Supervision passes the change on to its access check,
    /// which is this guard's, so each change still leads to one check. Replaces an earlier watch.
    void watchStaffUsers(const QString& accountId, std::function<void()> onChange);
    /// Ends the watch; the channel and a pending change go too unless the guard itself runs.
    void unwatchStaffUsers();
    /// The staff-user channel's name while it is open, else empty.
    QString channelName() const;

    bool isBlocked() const { return m_blocked; }
    QString rememberedStatus() const { return m_rememberedStatus; }
    bool isActive() const;

    /// The log-out used unless another is installed: sign out, clear the local record, "/login".
    QCoro::Task<> defaultForceLogout(QObject* screen);

private:
    /// Keeps a channel already open for the account.
    void openChannel(const QString& accountId);
    void closeChannel();
    void holdNavigation();

    QPointer<backend::SupabaseClient> m_client;
    Preferences* m_prefs;
    Timing m_timing;
    Actions m_actions;
    RoleCheck m_roleCheck;
    QTimer* m_periodic = nullptr;
    QTimer* m_debounce = nullptr;
    QPointer<QObject> m_screen;
    QPointer<backend::RealtimeChannel> m_channel;
    QString m_channelAccount;
    std::function<void()> m_onStaffChange;
    bool m_running = false;
    bool m_navigating = false;
    bool m_blocked = false;
    QString m_rememberedStatus;
    int m_navigationGeneration = 0;
};
