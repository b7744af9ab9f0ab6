#pragma once

#include "core_export.h"
#include "utils/access_guard.h"
#include "utils/session_guard.h"

#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <functional>

/// Supervision of the signed-in staff user, set up once at start-up: owns the session guard and the
/// access guard and wires them together. The session guard watches the session and runs the access
/// guard's check at each start and after staff-user changes; the access guard moves the main frame
/// and logs out through the session guard. Screens that start, stop or suspend supervision are given
/// the guard they use.
class CORVANTA_CORE_EXPORT Supervision : public QObject
{
    Q_OBJECT
public:
    /// How the access guard moves the main frame.
    struct Frame
    {
        std::function<void()> gotoHome;
        std::function<void(const QString& status)> gotoAccountStatus;
        /// Whether the account-status page, or the owner assignment opened from it, is on screen.
        std::function<bool()> accountStatusShown;
    };

    /// client and prefs: the backend client and the store holding the local session record, which both
    /// guards are given; they must outlive the supervision.
    Supervision(Frame frame, backend::SupabaseClient* client, Preferences& prefs, QObject* parent = nullptr);
    ~Supervision() override;

    SessionGuard& session() { return m_session; }
    AccessGuard& access() { return m_access; }

    /// Starts session supervision bound to the frame's route (the main frame calls this after its
    /// first frame); completes after the first check and the access check.
    QCoro::Task<> start(QObject* frame);

private:
    // The access guard outlives the session guard, which watches the staff users through it.
    AccessGuard m_access;
    SessionGuard m_session;
};
