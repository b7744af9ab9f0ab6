#include "auth_gate.h"

#include "backend/supabase_client.h"
#include "startup_trace.h"
#include "ui/app_theme.h"
#include "ui/common/busy_indicator.h"
#include "ui/navigator.h"

#include <QPointer>
#include <QSslSocket>
#include <QTimer>
#include <QVBoxLayout>

#include <qcorotimer.h>

AuthGate::AuthGate(SessionProbe probe, Navigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_navigator(navigator ? navigator : Navigator::root())
{
    setObjectName(QStringLiteral("authGate"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new BusyIndicator(this), 0, Qt::AlignCenter);

    m_sessionHeld = probe && probe();
    checkSession();
}

AuthGate::SessionProbe AuthGate::clientSession(backend::SupabaseClient* client)
{
    return [client] { return client && client->auth().currentSession().has_value(); };
}

QCoro::Task<> AuthGate::checkSession()
{
    QPointer<AuthGate> self(this);
    const bool held = m_sessionHeld;
    StartupTrace::mark("gate");
    // While the gate waits, nothing is on screen but its spinner: what the next page's first frame would otherwise
    // wait for is loaded here. The font faces the pages draw with, and the TLS support that the first socket loads
    // (the session supervision's realtime link makes one right after the main frame's first frame).
    QTimer::singleShot(0, [] {
        AppTheme::prepareFonts();
        QSslSocket::supportsSsl();
    });
    // A precise timer: a coarse one may run the 600 ms up to 5 % long, all of it added to the user's wait.
    QTimer wait;
    wait.setSingleShot(true);
    wait.setTimerType(Qt::PreciseTimer);
    wait.start(kWait);
    co_await wait;
    if (!self || !self->m_navigator)
        co_return;
    StartupTrace::mark("handover");
    // replace() refuses when the gate's route was removed meanwhile (it may not be deleted yet).
    self->m_navigator->replace(self, held ? QStringLiteral("/home") : QStringLiteral("/signup"));
}
