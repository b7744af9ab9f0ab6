/*
 * Checks that an AuthGate opens home when a session is held and sign-up when not, reading the
 * session once and opening only after a wait. It must open nothing when it has left the top or
 * been deleted meanwhile. The Navigator's named routes are then checked on their own.
 */
#include "auth_gate.h"
#include "log_category_switch.h"
#include "test_env.h"
#include "ui/navigator.h"

#include <QStackedWidget>
#include <QtTest>

namespace {

// A navigator over its own stack with a route for each name the gate may open; each page takes its
// route's name as object name, so the shown page can be told.
struct Routes
{
    QStackedWidget stack;
    // Declared after the stack, so the stack exists when the navigator is given its address.
    Navigator navigator { &stack };

    Routes()
    {
        for (const QString name : { "/signup", "/login", "/home", "/no-internet" })
            navigator.addRoute(name, [name] {
                auto* page = new QWidget;
                page->setObjectName(name);
                return page;
            });
    }
};

} // namespace

class TstAuthGate : public QObject
{
    Q_OBJECT

private slots:
    void opensRouteBySession_data();
    void opensRouteBySession();
    void readsSessionBeforeTheWait();
    void closedDuringWaitOpensNothing();
    void navigatorRoutes();
};

void TstAuthGate::opensRouteBySession_data()
{
    QTest::addColumn<bool>("session");
    QTest::addColumn<QString>("route");
    QTest::newRow("stored session") << true << "/home";
    QTest::newRow("no session: sign-up, not sign-in") << false << "/signup";
}

void TstAuthGate::opensRouteBySession()
{
    TestEnv env;
    QFETCH(bool, session);
    QFETCH(QString, route);
    Routes routes;
    QPointer<AuthGate> gate = new AuthGate([session] { return session; }, &routes.navigator);
    routes.navigator.removeAllAndPush(gate);
    QCOMPARE(gate->sessionHeld(), session);

    // After 300 ms the gate is still on top, so it waits longer than that before opening a route.
    QTest::qWait(300);
    QCOMPARE(routes.navigator.top(), gate.data()); // still waiting
    QTRY_COMPARE(routes.navigator.topRouteName(), route);
    QCOMPARE(routes.navigator.depth(), 1); // the gate's route was replaced, not pushed over
    // The replaced gate is deleted later, which the QPointer shows by turning null.
    QTRY_VERIFY(!gate);
}

void TstAuthGate::readsSessionBeforeTheWait()
{
    TestEnv env;
    Routes routes;
    bool session = true;
    int reads = 0;
    auto* gate = new AuthGate(
        [&] {
            ++reads;
            return session;
        },
        &routes.navigator);
    routes.navigator.push(gate);
    // Changed after the gate was made: the route still follows the value read then, and the count
    // shows a single read.
    session = false; // e.g. the session is dropped while the gate waits
    QTRY_COMPARE(routes.navigator.topRouteName(), QString("/home"));
    QCOMPARE(reads, 1);
}

void TstAuthGate::closedDuringWaitOpensNothing()
{
    TestEnv env;
    Routes routes;
    QPointer<AuthGate> gate = new AuthGate([] { return true; }, &routes.navigator);
    routes.navigator.push(gate);
    QTest::qWait(100);
    // Something else takes the window over while the gate waits.
    routes.navigator.removeAllAndPush(QStringLiteral("/no-internet"));
    QTest::qWait(800);
    // The gate, no longer on top when its wait ended, opened nothing and was deleted as well.
    QCOMPARE(routes.navigator.routeNames(), QStringList { "/no-internet" });
    QVERIFY(!gate);

    // Gone altogether (deleted by its owner) during the wait: nothing either.
    auto* gone = new AuthGate([] { return false; }, &routes.navigator);
    routes.navigator.push(gone);
    routes.navigator.pop();
    QTest::qWait(800);
    QCOMPARE(routes.navigator.routeNames(), QStringList { "/no-internet" });
}

void TstAuthGate::navigatorRoutes()
{
    TestEnv env;
    Routes routes;
    QVERIFY(routes.navigator.pushNamed("/login"));
    QVERIFY(routes.navigator.pushNamed("/signup"));
    // replaceTopWith swaps /signup for /home, leaving /login under it.
    QVERIFY(routes.navigator.replaceTopWith("/home"));
    QCOMPARE(routes.navigator.routeNames(), (QStringList { "/login", "/home" }));
    QCOMPARE(routes.stack.currentWidget()->objectName(), QString("/home"));

    const LogCategorySwitch logged({ "corvanta.shell" });
    QTest::ignoreMessage(QtWarningMsg, "Unknown route /nowhere");
    // An unknown name is warned about and refused.
    QVERIFY(!routes.navigator.removeAllAndPush("/nowhere"));
    QCOMPARE(routes.navigator.depth(), 2); // a failed move leaves the routes alone

    QVERIFY(routes.navigator.removeAllAndPush("/no-internet"));
    QCOMPARE(routes.navigator.routeNames(), QStringList { "/no-internet" });
    QCOMPARE(routes.stack.currentWidget()->objectName(), QString("/no-internet"));
    QVERIFY(!routes.navigator.pop()); // the last route stays
}

#include "test_main.h"
CORVANTA_TEST_MAIN(TstAuthGate)
#include "tst_auth_gate.moc"
