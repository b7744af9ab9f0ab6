/*
 * Tests the screen shown when the backend cannot be reached. Each test builds a Fixture with
 * shortened supervision intervals and registers a "/no-internet" route that builds the screen on
 * the fixture's main client and session guard. It then checks which route ends on top. The probe
 * test varies a stored row's name and waits for the screen's probe answer. The retry tests take
 * the local server offline and count how often the route factory builds a page, and the last test
 * starts supervision from "/home" and takes the server offline and back. init resets the screen's
 * shared Timing before each test, so a change one test makes, such as the long retryMs in
 * probeRowDecidesOnline, never reaches the next.
 */
#include "app_context.h"
#include "session_fixture.h"

#include "screens/no_internet_screen.h"

#include <QPushButton>
#include <QtTest>

namespace {

// The session fixture with supervision's intervals shortened.
struct Fixture : SessionFixture
{
    Fixture()
    {
        // The store outlives each test's environment: no record is left from an earlier test.
        LocalSession::clearNow(prefs);
        // The intervals are written through a reference to this fixture's guard's own Timing.
        // backendBackWhileShownLeadsHome allows 3000 ms for each route change, and these values
        // must fit inside that.
        SessionGuard::Timing& g = sessionGuard.timing();
        g.pollMs = 150;
        g.probeTimeoutMs = 400;
        g.offlineMs = 900;
        g.navigatingMs = 50;
    }
};

} // namespace

class TstNoInternetScreen : public QObject
{
    Q_OBJECT
    TestEnv m_processEnv;

private slots:
    void init();
    void probeRowDecidesOnline_data();
    void probeRowDecidesOnline();
    void retryGoesHomeAtOnce();
    void fiveRetriesOpenThePageAfresh();
    void backendBackWhileShownLeadsHome();
};

void TstNoInternetScreen::init()
{
    NoInternetScreen::Timing& t = NoInternetScreen::timing();
    t.probeTimeoutMs = 1000;
    t.retryMs = 100;
    t.retries = 5;
}

void TstNoInternetScreen::probeRowDecidesOnline_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("route");
    QTest::newRow("a name: online") << "online"
                                    << "/home";
    QTest::newRow("the word empty: offline here") << "empty"
                                                  << "/no-internet";
    QTest::newRow("no name: offline") << ""
                                      << "/no-internet";
}

void TstNoInternetScreen::probeRowDecidesOnline()
{
    QFETCH(QString, name);
    QFETCH(QString, route);
    Fixture f;
    f.server->updateRows("control_logusers_duplicate", { { "uid", "admin" }, { "username", "data" } },
                         { { "name", name } });
    // A one-minute retry interval keeps any retry from firing during the test, so the route on top
    // is decided by the probe alone.
    NoInternetScreen::timing().retryMs = 60000;
    SessionRoutes routes;
    routes.navigator.addRoute("/no-internet", [&f] { return new NoInternetScreen(f.main, &f.sessionGuard); });
    routes.navigator.pushNamed("/no-internet");
    const QPointer<NoInternetScreen> screen = qobject_cast<NoInternetScreen*>(routes.navigator.top());
    QVERIFY(screen);
    // The QPointer turns null if the navigator deletes the screen on leaving for "/home", so the
    // wait also ends in that case.
    QTRY_VERIFY(!screen || screen->probeAnswered());
    QCOMPARE(routes.top(), route);
}

void TstNoInternetScreen::retryGoesHomeAtOnce()
{
    Fixture f;
    f.server->setOffline(true);
    SessionRoutes routes;
    routes.navigator.addRoute("/no-internet", [&f] { return new NoInternetScreen(f.main, &f.sessionGuard); });
    routes.navigator.pushNamed("/no-internet");
    // The test expects the retry click to go home at once even with the server offline, replacing
    // the page rather than stacking on it (depth 1).
    QTest::mouseClick(routes.navigator.top()->findChild<QPushButton*>("retryButton"), Qt::LeftButton);
    QCOMPARE(routes.top(), QStringLiteral("/home"));
    QCOMPARE(routes.navigator.depth(), 1);
}

void TstNoInternetScreen::fiveRetriesOpenThePageAfresh()
{
    Fixture f;
    f.server->setOffline(true);
    int pages = 0;
    SessionRoutes routes;
    routes.navigator.addRoute("/no-internet", [&pages, &f] {
        ++pages;
        return new NoInternetScreen(f.main, &f.sessionGuard);
    });
    routes.navigator.pushNamed("/no-internet");
    QPointer<QWidget> first = routes.navigator.top();
    const NoInternetScreen::Timing t = NoInternetScreen::timing();
    // With 5 retries every 100 ms this waits 4 × 100 = 400 ms, short of the fifth retry at 500 ms,
    // so the factory has still built only one page.
    QTest::qWait((t.retries - 1) * t.retryMs); // short of the fifth retry the page stays
    QCOMPARE(pages, 1);
    // After the fifth retry the factory runs again and the first page is deleted, which nulls its
    // QPointer.
    QTRY_COMPARE_WITH_TIMEOUT(pages, 2, 2000);
    QTRY_VERIFY(!first);
    QCOMPARE(routes.top(), QStringLiteral("/no-internet"));
    QCOMPARE(routes.navigator.depth(), 1);
    QVERIFY(f.main->channels().size() <= 1); // the old page's watch channel went with it
}

void TstNoInternetScreen::backendBackWhileShownLeadsHome()
{
    Fixture f;
    f.signInMain();
    SessionRoutes routes;
    routes.navigator.addRoute("/no-internet", [&f] { return new NoInternetScreen(f.main, &f.sessionGuard); });
    routes.navigator.pushNamed("/home");
    // waitFor blocks until the start coroutine finishes, so supervision is running before the
    // server goes offline.
    QCoro::waitFor(f.sessionGuard.start(routes.navigator.top()));
    f.server->setOffline(true);
    QTRY_COMPARE_WITH_TIMEOUT(routes.top(), QStringLiteral("/no-internet"), 3000);
    f.server->setOffline(false);
    // The next retry restarts supervision here; its first check finds the backend online.
    QTRY_COMPARE_WITH_TIMEOUT(routes.top(), QStringLiteral("/home"), 3000);
    QVERIFY(LocalSession::loadNow(f.prefs));
}

#include "test_main.h"
CORVANTA_TEST_MAIN(TstNoInternetScreen)
#include "tst_no_internet_screen.moc"
