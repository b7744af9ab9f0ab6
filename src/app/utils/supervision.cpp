/*
 * Builds the access guard and the session guard. It points the access guard's actions at the
 * frame's callbacks and at the session guard's log-out, and gives the session guard the access
 * check.
 */
#include "utils/supervision.h"

Supervision::Supervision(Frame frame, backend::SupabaseClient* client, Preferences& prefs, QObject* parent)
    : QObject(parent)
    , m_access(client, prefs)
    , m_session(client, prefs, &m_access)
{
    m_access.setActions({ std::move(frame.gotoHome), std::move(frame.gotoAccountStatus),
                          [this](QObject* screen) { return m_session.forceLogout(screen); },
                          std::move(frame.accountStatusShown) });
    m_session.setAccessCheck(&m_access);
}

Supervision::~Supervision()
{
    // Unhooks the two guards from each other before their members are destroyed.
    m_session.setAccessCheck(nullptr);
    m_access.resetActions();
}

QCoro::Task<> Supervision::start(QObject* frame)
{
    return m_session.start(frame);
}
