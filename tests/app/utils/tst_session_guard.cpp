#include "session_fixture.h"

#include "message_log_capture.h"
#include "recording_access_check.h"
#include "utils/access_guard.h"
#include "utils/supervision.h"

#include <QtTest>

class TstSessionGuard : public QObject
{
    Q_OBJECT
    TestEnv m_processEnv; // the preference store binds to the first environment of the process

private slots:
    void init();
    void cleanup();
    void startWithoutRecordSupervisesNothing();
    void startWithEmptySessionLogsOut();
    void supervisesFromTheRoutePage();
    void offlineTimeline();
    void successWithinCountdownCancelsIt();
    void takeOverElsewhereLogsOut();
    void otherStaffUserChangeCausesNoCheck();
    void twoForcedLogoutsSignOutOnce();
    void authUserMismatchLogsOutUnlessSwitching();
    void burstOfStaffChangesGivesOneAccessCheck();
    void staffChangesReachTheAccessGuardOverOneChannel();
    void stopEndsTimersAndChannels();
};

void TstSessionGuard::init()
{
    SessionGuard::Timing& t = SessionGuard::timing();
    t.pollMs = 150;
    t.probeTimeoutMs = 400;
    t.offlineMs = 900;
    t.navigatingMs = 50;
    // Staff-user changes are debounced by the access guard, whose channel supervision watches.
    AccessGuard::Timing access = AccessGuard::instance().timing();
    access.debounceMs = 100;
    AccessGuard::instance().setTiming(access);
    LocalSession::clearNow();
}

void TstSessionGuard::cleanup()
{
    AccessGuard::instance().stop();
    AccessGuard::instance().resetActions();
    SessionGuard::setAccessCheck(nullptr);
}

void TstSessionGuard::startWithoutRecordSupervisesNothing()
{
    SessionFixture f;
    SessionRoutes routes;
    routes.navigator.pushNamed("/home");
    QCoro::waitFor(SessionGuard::start(routes.navigator.top()));
    QVERIFY(!SessionGuard::isSupervising());
    QVERIFY(SessionGuard::channelNames().isEmpty());
    QCOMPARE(routes.top(), QStringLiteral("/home"));
    QCOMPARE(f.calls("logout"), 0);
}

void TstSessionGuard::startWithEmptySessionLogsOut()
{
    SessionFixture f;
    SessionRoutes routes;
    routes.navigator.pushNamed("/signup");
    routes.navigator.pushNamed("/home");
    f.signInMain();
    LocalSession::saveNow(f.shop.uid, "key", "USER2", f.shop.email, QString());
    QCoro::waitFor(SessionGuard::start(routes.navigator.top()));
    QCOMPARE(routes.top(), QStringLiteral("/login"));
    QCOMPARE(routes.navigator.depth(), 1);
    QVERIFY(!LocalSession::loadNow());
    QVERIFY(!f.main->auth().currentSession());
    QVERIFY(!SessionGuard::isSupervising());
}

void TstSessionGuard::supervisesFromTheRoutePage()
{
    SessionFixture f;
    SessionRoutes routes;
    routes.navigator.pushNamed("/home");
    auto* page = new QWidget(routes.navigator.top()); // a page of the main frame, inside the route
    f.signInMain();
    QCoro::waitFor(SessionGuard::start(page));
    QCOMPARE(SessionGuard::boundScreen(), routes.navigator.top());
    QCOMPARE(SessionGuard::channelNames(),
             (QStringList { "session-" + f.shop.uid + "-USER2", "ping-channel", "access-" + f.shop.uid }));
    delete page; // the user moves to another page: supervision goes on
    const int before = f.calls("check_login_session");
    QTRY_VERIFY_WITH_TIMEOUT(f.calls("check_login_session") >= before + 2, 2000);
    QVERIFY(SessionGuard::isSupervising());
    QCOMPARE(routes.top(), QStringLiteral("/home"));
}

void TstSessionGuard::offlineTimeline()
{
    SessionFixture f;
    SessionRoutes routes;
    routes.navigator.pushNamed("/home");
    f.signInMain();
    QCoro::waitFor(SessionGuard::start(routes.navigator.top()));
    QCOMPARE(routes.top(), QStringLiteral("/home"));

    f.server->setOffline(true);
    QTRY_VERIFY_WITH_TIMEOUT(SessionGuard::hasOfflineCountdown(), 2000);
    QTest::qWait(400); // further failures keep the first countdown
    QCOMPARE(routes.top(), QStringLiteral("/home"));
    QTRY_COMPARE_WITH_TIMEOUT(routes.top(), QStringLiteral("/no-internet"), 2000);
    QVERIFY(SessionGuard::wentOffline());
    QVERIFY(LocalSession::loadNow()); // offline is not a log-out

    // The no-internet page restarts supervision bound to itself; online again leads home.
    f.server->setOffline(false);
    QCoro::waitFor(SessionGuard::start(routes.navigator.top()));
    QTRY_COMPARE_WITH_TIMEOUT(routes.top(), QStringLiteral("/home"), 2000);
    QVERIFY(!SessionGuard::wentOffline());
    QCOMPARE(routes.navigator.depth(), 1);
}

void TstSessionGuard::successWithinCountdownCancelsIt()
{
    SessionFixture f;
    SessionRoutes routes;
    routes.navigator.pushNamed("/home");
    f.signInMain();
    QCoro::waitFor(SessionGuard::start(routes.navigator.top()));
    f.server->setOffline(true);
    QTRY_VERIFY_WITH_TIMEOUT(SessionGuard::hasOfflineCountdown(), 2000);
    f.server->setOffline(false);
    QTRY_VERIFY_WITH_TIMEOUT(!SessionGuard::hasOfflineCountdown(), 2000);
    // Polls answered for longer than the countdown would have run.
    const SessionGuard::Timing t = SessionGuard::timing();
    const int before = f.calls("check_login_session");
    QTRY_VERIFY_WITH_TIMEOUT(f.calls("check_login_session") >= before + t.offlineMs / t.pollMs + 2, 10000);
    QCOMPARE(routes.top(), QStringLiteral("/home"));
    QCOMPARE(routes.built.value("/no-internet"), 0);
}

void TstSessionGuard::takeOverElsewhereLogsOut()
{
    SessionFixture f;
    SessionRoutes routes;
    routes.navigator.pushNamed("/signup");
    routes.navigator.pushNamed("/home");
    SessionGuard::timing().pollMs = 60000; // only the session channel can notice
    f.signInMain();
    QCoro::waitFor(SessionGuard::start(routes.navigator.top()));
    QTRY_VERIFY_WITH_TIMEOUT(f.main->realtime() && SessionGuard::channelNames().size() == 3, 2000);
    QTRY_VERIFY_WITH_TIMEOUT(SessionFixture::channelsJoined(f.main), 2000);

    SupabaseClient* other = f.client("other");
    QCOMPARE(f.signInAs(other, "user2", false).value("status").toString(), QStringLiteral("confirm"));
    QCOMPARE(f.signInAs(other, "user2", true).value("status").toString(), QStringLiteral("ok"));

    QTRY_COMPARE_WITH_TIMEOUT(routes.top(), QStringLiteral("/login"), 3000);
    QCOMPARE(routes.navigator.depth(), 1);
    QVERIFY(!LocalSession::loadNow());
    QVERIFY(!f.main->auth().currentSession());
    QVERIFY(!SessionGuard::isSupervising());
}

void TstSessionGuard::otherStaffUserChangeCausesNoCheck()
{
    SessionFixture f;
    SessionRoutes routes;
    routes.navigator.pushNamed("/home");
    SessionGuard::timing().pollMs = 60000;
    f.signInMain();
    QCoro::waitFor(SessionGuard::start(routes.navigator.top()));
    QTRY_VERIFY_WITH_TIMEOUT(SessionFixture::channelsJoined(f.main), 2000);
    f.server->clearCallLog();

    // Another user's change, then the user's own: only the second leads to a session check, and it comes
    // after the first was received.
    f.server->updateRows("control_logusers", { { "uid", f.shop.uid }, { "username", "USER3" } },
                         { { "role", "manager" } });
    f.server->updateRows("control_logusers", { { "uid", f.shop.uid }, { "username", "USER2" } },
                         { { "role", "manager" } });
    QTRY_VERIFY_WITH_TIMEOUT(f.calls("check_login_session") >= 1, 2000);
    QCOMPARE(f.calls("check_login_session"), 1);
    QTest::qWait(200);
    QCOMPARE(routes.top(), QStringLiteral("/home")); // "staylogin"
}

void TstSessionGuard::twoForcedLogoutsSignOutOnce()
{
    SessionFixture f;
    SessionRoutes routes;
    routes.navigator.pushNamed("/home");
    f.signInMain();
    f.server->clearCallLog();
    QObject* screen = routes.navigator.top();
    auto first = SessionGuard::forceLogout(screen);
    auto second = SessionGuard::forceLogout(screen);
    QCoro::waitFor(std::move(first));
    QCoro::waitFor(std::move(second));
    QTRY_COMPARE(routes.top(), QStringLiteral("/login"));
    // Both log-outs have completed: a second sign-out would have been sent by now.
    QCOMPARE(f.calls("logout"), 1);
    QCOMPARE(routes.built.value("/login"), 1);
}

void TstSessionGuard::authUserMismatchLogsOutUnlessSwitching()
{
    SessionFixture f;
    SessionRoutes routes;
    routes.navigator.pushNamed("/home");
    f.signInMain();
    QCoro::waitFor(SessionGuard::start(routes.navigator.top()));

    // An account switch in progress: the auth user is another account for a moment.
    SessionGuard::beginAccountSwitch();
    QVERIFY(SessionGuard::isAccountSwitching());
    QVERIFY(!SessionGuard::isSupervising());
    f.signedIn(f.main, QStringLiteral("branch@example.com"));
    QCoro::waitFor(SessionGuard::start(routes.navigator.top()));
    QTest::qWait(400);
    QCOMPARE(routes.top(), QStringLiteral("/home"));
    QVERIFY(LocalSession::loadNow());

    SessionGuard::endAccountSwitch();
    QTRY_COMPARE_WITH_TIMEOUT(routes.top(), QStringLiteral("/login"), 2000);
    QVERIFY(!LocalSession::loadNow());
}

void TstSessionGuard::burstOfStaffChangesGivesOneAccessCheck()
{
    SessionFixture f;
    SessionRoutes routes;
    routes.navigator.pushNamed("/home");
    RecordingAccessCheck recorder;
    const QList<bool>& checks = recorder.checks;
    SessionGuard::setAccessCheck(&recorder);
    SessionGuard::timing().pollMs = 60000;
    f.signInMain();
    MessageLogCapture log({ "corvanta.*" });
    QCoro::waitFor(SessionGuard::start(routes.navigator.top()));
    QCOMPARE(checks, QList<bool> { true }); // every start checks access afresh
    QTRY_VERIFY_WITH_TIMEOUT(SessionFixture::channelsJoined(f.main), 2000);

    for (int i = 0; i < 10; ++i)
        f.server->updateRows("control_logusers", { { "uid", f.shop.uid }, { "username", "USER3" } },
                             { { "role", i % 2 ? "cashier" : "manager" } });
    // Every change has arrived and the debounced check has run after the last of them.
    QTRY_VERIFY_WITH_TIMEOUT(log.lines().count("ACCESS REALTIME EVENT") == 10 && checks.size() >= 2, 3000);
    QCOMPARE(checks, (QList<bool> { true, false }));
    QVERIFY(log.contains(">>>> ACCESS CHECK CALLED <<<<"));
    QVERIFY(log.contains("ACCESS REALTIME EVENT"));
    // Staff rows travel with session data: none of it reaches the console.
    const QString token = LocalSession::loadNow()->value(LocalSession::kSession);
    QVERIFY(!log.mentions(token));
    QVERIFY(!log.mentions("session_hash"));
    QVERIFY(!log.mentions(LocalSession::loadNow()->value(LocalSession::kUserKey)));
}

// Wired as the program wires them: supervision and the access guard share the one staff-user channel,
// so a change leads to one access check, not one per guard.
void TstSessionGuard::staffChangesReachTheAccessGuardOverOneChannel()
{
    SessionFixture f;
    SessionRoutes routes;
    routes.navigator.pushNamed("/home");
    AccessGuard& access = AccessGuard::instance();
    AccessGuard::Timing accessTiming = access.timing();
    accessTiming.checkIntervalMs = 60000; // only changes and starts check
    access.setTiming(accessTiming);
    QStringList pages;
    Supervision supervision({ [&pages] { pages << "home"; }, [&pages](const QString& status) { pages << status; } });
    SessionGuard::timing().pollMs = 60000;
    f.signInMain();
    QCoro::waitFor(SessionGuard::start(routes.navigator.top()));
    QVERIFY(access.isActive());
    QCOMPARE(f.calls("check_owner_role"), 1);
    QStringList accessChannels;
    for (const auto* channel : f.main->channels()) {
        if (channel->name().startsWith("access-"))
            accessChannels << channel->name();
    }
    QCOMPARE(accessChannels, QStringList { "access-" + f.shop.uid });
    QCOMPARE(SessionGuard::channelNames(),
             (QStringList { "session-" + f.shop.uid + "-USER2", "ping-channel", "access-" + f.shop.uid }));
    QTRY_VERIFY_WITH_TIMEOUT(SessionFixture::channelsJoined(f.main), 2000);
    f.server->clearCallLog();
    MessageLogCapture log({ "corvanta.access" });

    for (int i = 0; i < 10; ++i)
        f.server->updateRows("control_logusers", { { "uid", f.shop.uid }, { "username", "USER3" } },
                             { { "role", i % 2 ? "cashier" : "manager" } });
    // Every change has arrived and the debounced check has been answered after the last of them.
    QTRY_VERIFY_WITH_TIMEOUT(
        log.lines().count("ACCESS REALTIME EVENT") == 10 && log.hasLineStartingWith("ACCESS STATUS = "), 3000);
    QCOMPARE(f.calls("check_owner_role"), 1);
    QCOMPARE(routes.top(), QStringLiteral("/home"));
    QVERIFY(pages.isEmpty());

    // The access guard runs on after supervision stops, as it was started apart from it.
    SessionGuard::stop();
    QVERIFY(SessionGuard::channelNames().isEmpty());
    QCOMPARE(access.channelName(), "access-" + f.shop.uid);
    access.stop();
    QVERIFY(f.main->channels().isEmpty());
}

void TstSessionGuard::stopEndsTimersAndChannels()
{
    SessionFixture f;
    SessionRoutes routes;
    routes.navigator.pushNamed("/home");
    f.signInMain();
    QCoro::waitFor(SessionGuard::start(routes.navigator.top()));
    f.server->setOffline(true);
    QTRY_VERIFY_WITH_TIMEOUT(SessionGuard::hasOfflineCountdown(), 2000);
    SessionGuard::stop();
    QVERIFY(!SessionGuard::isSupervising());
    QVERIFY(!SessionGuard::hasOfflineCountdown());
    QVERIFY(SessionGuard::channelNames().isEmpty());
    QVERIFY(f.main->channels().isEmpty());
    QTest::qWait(SessionGuard::timing().offlineMs + 300);
    QCOMPARE(routes.top(), QStringLiteral("/home"));
    QVERIFY(!SessionGuard::hasOfflineCountdown());
}

QTEST_MAIN(TstSessionGuard)
#include "tst_session_guard.moc"
