/*
 * Brings up a local backend on a copy of the seeded demo shop and signs a client in to it, step by
 * step in the constructor; a failing step stops there, leaving its reason in m_error and isReady()
 * false.
 */
#include "demo_shop_session.h"

#include "backend/supabase_client.h"
#include "demo_shop_template.h"
#include "platform/preferences.h"

#include <QJsonObject>

#include <qcorotask.h>

DemoShopSession::DemoShopSession(const QString& folder, bool longNames)
{
    localbackend::LocalBackend::Options options;
    options.dataDir = folder + QStringLiteral("/backend");
    options.passwordIterations = 1000;
    // The tests on this shop count from an empty sales history.
    options.demoPastSales = false;
    options.demoLongNames = longNames;
    // The folder is filled before the server starts, so the server opens the template's files as
    // its own.
    if (!demoshoptemplate::copyTo(options, &m_error))
        return;
    m_backend = std::make_unique<localbackend::LocalBackend>(options);
    if (!m_backend->start(&m_error))
        return;
    m_shop = m_backend->seedDemo();
    m_prefs = std::make_unique<Preferences>(folder + QStringLiteral("/client-prefs.json"));
    m_client = std::make_unique<backend::SupabaseClient>(m_backend->url(), m_backend->anonKey(), m_prefs.get());
    try {
        // An exception from the sign-in leaves the session not ready and keeps the exception's
        // text.
        QCoro::waitFor(m_client->auth().signInWithPassword(m_shop.email, m_shop.password));
        m_ready = true;
    } catch (const std::exception& e) {
        m_error = QString::fromUtf8(e.what());
    }
}

DemoShopSession::~DemoShopSession()
{
    // The client goes before the server its URL points at.
    m_client.reset();
    m_backend.reset();
}

QList<QJsonObject> DemoShopSession::rpcCalls(const QString& name) const
{
    QList<QJsonObject> out;
    for (const auto& call : m_backend->callLog()) {
        if (call.kind == QStringLiteral("rpc") && call.name == name)
            out << call.args.toObject();
    }
    return out;
}
