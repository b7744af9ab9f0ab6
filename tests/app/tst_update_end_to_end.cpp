#include "answer_watch.h"
#include "client_backend_fixture.h"

#include "app_context.h"
#include "app_services.h"
#include "app_update/pages/app_force_update_page.h"
#include "app_update/pages/app_live_update_guard.h"
#include "app_update/update_config.h"
#include "layout/app_shell.h"
#include "layout/home_screen.h"
#include "my_app.h"
#include "services/about_update_check.h"
#include "ui/navigator.h"
#include "views/settings/about_view.h"

#include <QLabel>
#include <QPushButton>

// The whole program against the in-process local backend: the backend's update control is switched
// to a forced update or maintenance while the sales page is open, and the forced-update page takes the window.
class TstUpdateEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void forcedUpdateWhileRunningTakesTheWindow_data();
    void forcedUpdateWhileRunningTakesTheWindow();
    void aboutCheckPutsTheForcedPageOverTheFrame();
};

void TstUpdateEndToEnd::forcedUpdateWhileRunningTakesTheWindow_data()
{
    QTest::addColumn<bool>("demoShop");
    QTest::newRow("a forced update on this build's row") << false;
    // What an operator runs on the demo shop's folder: the seeded row's id alone names this build.
    QTest::newRow("maintenance on the demo shop's row by its id") << true;
}

void TstUpdateEndToEnd::forcedUpdateWhileRunningTakesTheWindow()
{
    QFETCH(bool, demoShop);
    ClientBackendFixture fx;
    SupabaseClient* client = fx.client();
    fx.signedIn(client);
    Preferences prefs(fx.env.path() + "/program.json");
    // Start after 200 ms and re-check only rarely: the change event has to bring the page up.
    AppLiveUpdateGuard::timing() = { 60000, 200 };
    const QJsonObject build { { "app_name", update_config::appName() }, { "platform", "pc" }, { "build_type", "app" } };
    QJsonObject row = build;
    row.insert("must_update", false);
    row.insert("min_version_code", 0);
    if (demoShop)
        fx.server->seedDemo();
    else
        fx.server->insertRow("app_update_control", row);

    installAppServices();
    AppContext context({ .client = client, .preferences = &prefs });
    MyApp root(nullptr, context);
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

    if (demoShop) {
        fx.server->upsertRow("app_update_control", { { "id", 1 }, { "maintenance_mode", true } });
    } else {
        fx.server->updateRows("app_update_control", build,
                              { { "must_update", true },
                                { "min_version_code", 99 },
                                { "title", "Update Required" },
                                { "message", "Version 99 is out." },
                                { "update_url", "https://dl.example.com/Setup.exe" } });
    }
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<AppForceUpdatePage*>(navigator->top()), 5000);
    auto* forced = qobject_cast<AppForceUpdatePage*>(navigator->top());
    if (!demoShop)
        QCOMPARE(forced->findChild<QLabel*>("forceUpdateMessage")->text(), QString("Version 99 is out."));
    QCOMPARE(navigator->depth(), 1);

    AppLiveUpdateGuard::timing() = {};
}

// "Check for Update" on the about page during maintenance: the forced-update page covers the window with the
// frame kept under it; Retry after maintenance ends closes it and the same about page is shown again.
void TstUpdateEndToEnd::aboutCheckPutsTheForcedPageOverTheFrame()
{
    ClientBackendFixture fx;
    SupabaseClient* client = fx.client();
    fx.signedIn(client);
    Preferences prefs(fx.env.path() + "/program.json");
    installAppServices();
    AppContext context({ .client = client, .preferences = &prefs });
    AppLiveUpdateGuard::timing() = { 60000, 60000 };
    const QJsonObject build { { "app_name", update_config::appName() }, { "platform", "pc" }, { "build_type", "app" } };
    QJsonObject row = build;
    row.insert("maintenance_mode", false);
    fx.server->insertRow("app_update_control", row);

    MyApp root(nullptr, context);
    root.resize(1000, 800);
    root.show();
    Navigator* navigator = root.navigator();
    QTRY_COMPARE_WITH_TIMEOUT(navigator->topRouteName(), QString("/home"), 15000);
    QWidget* frame = navigator->top();
    QVERIFY(AppShell::current());
    AppShell::current()->selectPage(AppPage::about);
    QPointer<AboutView> about = qobject_cast<AboutView*>(AppShell::current()->currentPageWidget());
    QVERIFY(about);

    fx.server->updateRows("app_update_control", build,
                          { { "maintenance_mode", true }, { "title", "Maintenance" }, { "message", "Back soon." } });
    QTest::mouseClick(about->findChild<QPushButton*>("aboutUpdateRow"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<AppForceUpdatePage*>(navigator->top()), 5000);
    auto* forced = qobject_cast<AppForceUpdatePage*>(navigator->top());
    QCOMPARE(forced->findChild<QLabel*>("forceUpdateTitle")->text(), QString("Maintenance"));
    QCOMPARE(navigator->depth(), 2); // over the frame, not in its place
    QVERIFY(navigator->contains(frame));

    // Retry while maintenance goes on: the page stays.
    AnswerWatch answers(client);
    QTest::mouseClick(forced->findChild<QPushButton*>("forceUpdateRetryButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(answers.count("check_app_access") > 0, 5000); // asked again, and answered
    QCOMPARE(navigator->top(), forced);

    fx.server->updateRows("app_update_control", build, { { "maintenance_mode", false } });
    QTest::mouseClick(forced->findChild<QPushButton*>("forceUpdateRetryButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(navigator->top(), frame, 5000);
    QCOMPARE(navigator->depth(), 1);
    QVERIFY(about); // the same about page, not a new sales page
    QCOMPARE(AppShell::current()->currentPage(), AppPage::about);
    QTRY_VERIFY(about->isVisible());

    AppLiveUpdateGuard::timing() = {};
}

#include "test_main.h"
CORVANTA_TEST_MAIN(TstUpdateEndToEnd)
#include "tst_update_end_to_end.moc"
