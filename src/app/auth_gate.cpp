#include "auth_gate.h"

#include "backend/supabase_client.h"
#include "ui/common/busy_indicator.h"
#include "ui/navigator.h"

#include <QPointer>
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
    co_await QCoro::sleepFor(kWait);
    if (!self || !self->m_navigator)
        co_return;
    // replace() refuses when the gate's route was removed meanwhile (it may not be deleted yet).
    self->m_navigator->replace(self, held ? QStringLiteral("/home") : QStringLiteral("/signup"));
}
