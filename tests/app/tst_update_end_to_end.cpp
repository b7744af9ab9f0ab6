#include "client_backend_fixture.h"

#include "app_update/pages/app_force_update_page.h"
#include "app_update/pages/app_live_update_guard.h"
#include "app_update/update_config.h"
#include "my_app.h"
#include "screens/home_screen.h"
#include "ui/navigator.h"

#include <QLabel>

// The whole program against the in-process local backend: the backend's update control is switched
// to a forced update while the sales page is open, and the forced-update page takes the window.
class TstUpdateEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void forcedUpdateWhileRunningTakesTheWindow();
};

void TstUpdateEndToEnd::forcedUpdateWhileRunningTakesTheWindow()
{
    ClientBackendFixture fx;
    SupabaseClient* client = fx.client();
    fx.signedIn(client);
    backend::setSupabase(client);
    // Start after 200 ms and re-check only rarely: the change event has to bring the page up.
    AppLiveUpdateGuard::timing() = { 60000, 200 };
    const QJsonObject build { { "app_name", update_config::appName() }, { "platform", "pc" }, { "build_type", "app" } };
    QJsonObject row = build;
    row.insert("must_update", false);
    row.insert("min_version_code", 0);
    fx.server->insertRow("app_update_control", row);

    MyApp root(nullptr);
    root.resize(1000, 800);
    root.show();
    Navigator* navigator = root.navigator();
    QTRY_COMPARE_WITH_TIMEOUT(navigator->topRouteName(), QString("/home"), 15000);
    QVERIFY(qobject_cast<HomeScreen*>(navigator->top()));
    // Session supervision opens its own channels too: wait for the update guard's.
    const auto liveUpdateJoined = [client] {
        for (auto* channel : client->channels())
            if (channel->name() == QLatin1String("live-app-update-pc") && channel->isJoined())
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(liveUpdateJoined(), 15000);

    fx.server->updateRows("app_update_control", build,
                          { { "must_update", true },
                            { "min_version_code", 99 },
                            { "title", "Update Required" },
                            { "message", "Version 99 is out." },
                            { "update_url", "https://dl.example.com/Setup.exe" } });
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<AppForceUpdatePage*>(navigator->top()), 5000);
    auto* forced = qobject_cast<AppForceUpdatePage*>(navigator->top());
    QCOMPARE(forced->findChild<QLabel*>("forceUpdateMessage")->text(), QString("Version 99 is out."));
    QCOMPARE(navigator->depth(), 1);

    AppLiveUpdateGuard::timing() = {};
    backend::setSupabase(nullptr);
}

QTEST_MAIN(TstUpdateEndToEnd)
#include "tst_update_end_to_end.moc"
