#pragma once

// A local backend on a free port with clients pointed at it; each client has its own preference file.
// signInDemoShop() seeds the demo shop (unless the server started on it) and answers a client signed in to it.

#include "backend/realtime_client.h"
#include "backend/supabase_client.h"
#include "demo_shop_template.h"
#include "local_backend/local_backend.h"
#include "platform/preferences.h"
#include "recorded_sales.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

using backend::BackendError;
using backend::SupabaseClient;
using localbackend::LocalBackend;

namespace detail {

template <typename T> struct Outcome
{
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::optional<BackendError> error;
};

// QCoro::waitFor never returns when the task throws (0.8 swallows the exception in its helper
// coroutine), so every wait goes through this catching wrapper.
template <typename T> QCoro::Task<Outcome<T>> settle(QCoro::Task<T> task)
{
    Outcome<T> out;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            out.value = true;
        } else {
            out.value = co_await task;
        }
    } catch (const BackendError& e) {
        out.error = e;
    } catch (const std::exception& e) {
        out.error = BackendError(QString::fromUtf8(e.what()));
    }
    co_return out;
}

} // namespace detail

/// The task's result; an unexpected failure ends the test run with the server's message.
template <typename T> T awaitOk(QCoro::Task<T>&& task)
{
    auto out = QCoro::waitFor(detail::settle<T>(std::move(task)));
    if (out.error)
        qFatal("unexpected backend error: %s", qPrintable(out.error->message()));
    if constexpr (!std::is_void_v<T>)
        return std::move(*out.value);
}

/// The BackendError a task ends with, or one with an empty message when it succeeds.
template <typename T> BackendError failureOf(QCoro::Task<T>&& task)
{
    auto out = QCoro::waitFor(detail::settle<T>(std::move(task)));
    return out.error ? *out.error : BackendError(QString());
}

class ClientBackendFixture
{
public:
    TestEnv env;
    std::unique_ptr<LocalBackend> server;

    /// False when the server did not start (the reason is logged).
    bool started = false;
    /// The seeded shop, once signInDemoShop() ran.
    localbackend::DemoShop demoShop;

    /// What the server's data folder holds when it first starts.
    enum class Start {
        /// Nothing yet: signInDemoShop() seeds the demo shop itself.
        Empty,
        /// The demo shop, copied from the one this test process seeded first.
        DemoShop,
        /// The demo shop with its two months of past sales; most tests count from none.
        LivedInDemoShop,
    };

    explicit ClientBackendFixture(Start start = Start::Empty)
        : m_demoPastSales(start == Start::LivedInDemoShop)
    {
        QString error;
        if (start != Start::Empty && !demoshoptemplate::copyTo(options(0, LocalBackend::Options().maxRows), &error)) {
            qWarning() << "no demo shop for the local backend:" << error;
            return;
        }
        started = startServer(0);
    }
    ~ClientBackendFixture() = default;
    ClientBackendFixture(const ClientBackendFixture&) = delete;
    ClientBackendFixture& operator=(const ClientBackendFixture&) = delete;

    /// maxRows: the server's cap on the rows of one read.
    bool startServer(quint16 port, qint64 maxRows = LocalBackend::Options().maxRows)
    {
        server = std::make_unique<LocalBackend>(options(port, maxRows));
        QString error;
        const bool ok = server->start(&error);
        if (!ok)
            qWarning() << "local backend did not start:" << error;
        return ok;
    }

    /// A client with its own preference file (same name = same stored session).
    SupabaseClient* client(const QString& prefsName = QStringLiteral("prefs"))
    {
        m_prefs.push_back(std::make_unique<Preferences>(env.path() + "/" + prefsName + ".json"));
        m_clients.push_back(std::make_unique<SupabaseClient>(server->url(), server->anonKey(), m_prefs.back().get()));
        SupabaseClient* c = m_clients.back().get();
        backend::RealtimeSettings fast;
        fast.heartbeatIntervalMs = 500;
        fast.joinTimeoutMs = 3000;
        fast.reconnectDelaysMs = { 50, 100, 200 };
        c->realtime()->setSettings(fast);
        return c;
    }

    /// A client holding the server's own key (the hosted service-role key): it writes what only the server's
    /// procedures may, with no owner filled in for it.
    SupabaseClient* serverClient()
    {
        QFile file(env.path() + "/backend/service_key");
        const QString key = file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().trimmed()) : QString();
        m_prefs.push_back(std::make_unique<Preferences>(env.path() + "/server-client.json"));
        m_clients.push_back(std::make_unique<SupabaseClient>(server->url(), key, m_prefs.back().get()));
        return m_clients.back().get();
    }

    /// A client signed in as a new account; answers the account id.
    QString signedIn(SupabaseClient* c, const QString& email = QStringLiteral("shop@example.com"))
    {
        const QString password = QStringLiteral("secret-pass-1");
        if (m_users.contains(email) == false)
            m_users.insert(email, server->createUser(email, password));
        awaitOk(c->auth().signInWithPassword(email, password));
        return m_users.value(email);
    }

    /// Seeds the demo shop and answers a client signed in as the shop (default realtime timings), keeping its session
    /// in a store of its own (its preferences()).
    SupabaseClient* signInDemoShop()
    {
        demoShop = server->seedDemo();
        m_prefs.push_back(std::make_unique<Preferences>(env.path() + "/client-prefs.json"));
        m_clients.push_back(std::make_unique<SupabaseClient>(server->url(), server->anonKey(), m_prefs.back().get()));
        SupabaseClient* c = m_clients.back().get();
        awaitOk(c->auth().signInWithPassword(demoShop.email, demoShop.password));
        return c;
    }

    /// For a test's init() that begins every test function on fresh data: a new fixture in `fx` whose demo client
    /// is signed in to the demo shop, with the test's shorthands for the server, that client and the shop. False when
    /// the server did not start.
    static bool startDemoShop(std::unique_ptr<ClientBackendFixture>& fx, LocalBackend*& backend,
                              SupabaseClient*& client, localbackend::DemoShop& shop)
    {
        fx = std::make_unique<ClientBackendFixture>(Start::DemoShop);
        if (!fx->started)
            return false;
        backend = fx->server.get();
        client = fx->signInDemoShop();
        shop = fx->demoShop;
        return true;
    }

    /// The test's cleanup(): the shorthands go before the fixture they point into.
    static void stopDemoShop(std::unique_ptr<ClientBackendFixture>& fx, LocalBackend*& backend, SupabaseClient*& client)
    {
        client = nullptr;
        backend = nullptr;
        fx.reset();
    }

    /// Calls of the token endpoint (sign-in or refresh) since the call log was last cleared.
    int authTokenCalls() const
    {
        int n = 0;
        for (const auto& r : server->callLog())
            if (r.kind == QStringLiteral("auth") && r.name.contains(QStringLiteral("token")))
                ++n;
        return n;
    }

private:
    LocalBackend::Options options(quint16 port, qint64 maxRows) const
    {
        LocalBackend::Options options { env.path() + "/backend", port };
        options.maxRows = maxRows;
        options.demoPastSales = m_demoPastSales;
        options.passwordIterations = 1000; // keeps sign-ups and sign-ins quick in tests
        return options;
    }

    std::vector<std::unique_ptr<Preferences>> m_prefs;
    std::vector<std::unique_ptr<SupabaseClient>> m_clients;
    QHash<QString, QString> m_users;
    bool m_demoPastSales = false;
};
