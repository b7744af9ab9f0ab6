#pragma once

// The local backend with the demo shop, the program's client signed in to it, and a route stack whose
// pages are plain widgets named after their routes.

#include "client_backend_fixture.h"

#include "core/route_navigator.h"
#include "services/account_check_service.h"
#include "ui/navigator.h"
#include "utils/access_guard.h"
#include "utils/local_session.h"
#include "utils/session_guard.h"

#include <QStackedWidget>

#include <algorithm>

struct SessionRoutes
{
    QStackedWidget stack;
    Navigator navigator { &stack };
    QHash<QString, int> built;

    SessionRoutes()
    {
        for (const QString name : { "/signup", "/login", "/home", "/no-internet" })
            navigator.addRoute(name, [this, name] {
                ++built[name];
                auto* page = new QWidget;
                page->setObjectName(name);
                return page;
            });
        RouteNavigator::setInstance(&navigator);
        stack.resize(400, 300);
        stack.show();
    }
    ~SessionRoutes() { RouteNavigator::setInstance(nullptr); }
    QString top() const { return navigator.topRouteName(); }
};

class SessionFixture : public ClientBackendFixture
{
public:
    localbackend::DemoShop shop;
    SupabaseClient* main = client(QStringLiteral("main"));
    /// The store the local session record is kept in: the client's own, as in the program.
    Preferences& prefs = *main->preferences();
    /// Guards of the test's own over the client, idle until a test starts them: the access guard with
    /// its own log-out and no frame, the session guard watching the staff users through it with no access check.
    AccessGuard access { main, prefs };
    SessionGuard sessionGuard { main, prefs, &access };

    SessionFixture()
        : ClientBackendFixture(Start::DemoShop)
    {
        shop = server->seedDemo();
        access.setRoleCheck(AccountCheckService::over(main));
    }
    ~SessionFixture()
    {
        // Both guards close their channels while the client is still there.
        sessionGuard.stop();
        access.unwatchStaffUsers();
        access.stop();
    }

    /// Signs the client in as the demo account and asks for a session of `user`; answers the decoded answer.
    QJsonObject signInAs(SupabaseClient* c, const QString& user, bool force)
    {
        awaitOk(c->auth().signInWithPassword(shop.email, shop.password));
        return SupabaseClient::asObject(
            awaitOk(c->invokeFunction(QStringLiteral("login_user_check"),
                                      QJsonObject { { QStringLiteral("uid"), shop.uid },
                                                    { QStringLiteral("email"), shop.email },
                                                    { QStringLiteral("device"), QStringLiteral("pc") },
                                                    { QStringLiteral("username"), user },
                                                    { QStringLiteral("force"), force } })));
    }

    /// The client signed in as `user` with a saved local record, as a sign-in leaves it.
    QJsonObject signInMain(const QString& user = QStringLiteral("USER2"))
    {
        const QJsonObject answer = signInAs(main, user, true);
        LocalSession::saveNow(prefs, shop.uid, answer.value("user_key").toString(), answer.value("username").toString(),
                              shop.email, answer.value("session").toString());
        return answer;
    }

    /// Whether every realtime channel of the client has joined (and there is one).
    static bool channelsJoined(SupabaseClient* c)
    {
        const QList<backend::RealtimeChannel*> channels = c->channels();
        return !channels.isEmpty()
            && std::all_of(channels.begin(), channels.end(), [](const auto* ch) { return ch->isJoined(); });
    }

    int calls(const QString& name) const
    {
        int n = 0;
        for (const auto& r : server->callLog())
            if (r.name == name)
                ++n;
        return n;
    }
};
