#pragma once

#include "local_backend/local_backend.h"

#include <QString>

#include <memory>

class Preferences;
namespace backend {
class SupabaseClient;
}

/// The in-process local backend with its demo shop and a client signed in as the owner, which keeps its session in
/// a store of its own. Create it after the test's TestEnv.
class DemoShopSession
{
public:
    /// longNames: the demo shop also carries its 300-character names.
    explicit DemoShopSession(const QString& folder, bool longNames = false);
    ~DemoShopSession();

    bool isReady() const { return m_ready; }
    QString error() const { return m_error; }
    localbackend::LocalBackend& backend() { return *m_backend; }
    const localbackend::DemoShop& shop() const { return m_shop; }
    backend::SupabaseClient& client() { return *m_client; }
    /// The client's store, which also keeps the signed-in staff user.
    Preferences& prefs() { return *m_prefs; }
    /// Calls of one procedure in the call log, in order, with their arguments.
    QList<QJsonObject> rpcCalls(const QString& name) const;

private:
    std::unique_ptr<localbackend::LocalBackend> m_backend;
    localbackend::DemoShop m_shop;
    std::unique_ptr<Preferences> m_prefs;
    std::unique_ptr<backend::SupabaseClient> m_client;
    bool m_ready = false;
    QString m_error;
};
