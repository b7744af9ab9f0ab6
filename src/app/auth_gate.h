#pragma once

#include <QWidget>

#include <qcorotask.h>

#include <chrono>
#include <functional>

namespace backend {
class SupabaseClient;
}

class Navigator;

/// Decides, once the program may run, where the user lands: the main frame when an auth session is
/// held, else sign-up. The session is read when the gate is created, before its short wait; whether
/// it is still valid is for session supervision to find out.
class AuthGate : public QWidget
{
    Q_OBJECT
public:
    using SessionProbe = std::function<bool()>;
    static constexpr std::chrono::milliseconds kWait { 600 };

    /// probe: whether a session is held (none: no session); navigator: where the gate's route lives
    /// (the root navigator by default).
    explicit AuthGate(SessionProbe probe, Navigator* navigator = nullptr, QWidget* parent = nullptr);

    /// The reading taken at creation.
    bool sessionHeld() const { return m_sessionHeld; }

    /// The probe that asks the client whether it holds a session; a missing client holds none.
    static SessionProbe clientSession(backend::SupabaseClient* client);

private:
    QCoro::Task<> checkSession();

    bool m_sessionHeld = false;
    Navigator* m_navigator;
};
