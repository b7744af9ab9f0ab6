#include "session_fixture.h"

#include "answer_watch.h"
#include "manual_timers.h"
#include "message_log_capture.h"
#include "recording_access_check.h"
#include "services/account_check_service.h"
#include "utils/access_guard.h"
#include "utils/supervision.h"

#include <QtTest>

namespace {

// An in-process backend answers well within this; a check that found fault would log out at once.
constexpr int kAnswerMs = 200;

// The session fixture with the guards' intervals shortened, on the timers given (which must outlive it).
struct Fixture : SessionFixture
{
    explicit Fixture(ManualTimers* timers = nullptr)
    {
        // The store outlives each test's environment: no record is left from an earlier test.
        LocalSession::clearNow(prefs);
        sessionGuard.setTimers(timers);
        SessionGuard::Timing& t = sessionGuard.timing();
        t.pollMs = 150;
        t.probeTimeoutMs = 400;
        t.offlineMs = 900;
        t.navigatingMs = 50;
        // Staff-user changes are debounced by the access guard, whose channel supervision watches.
        AccessGuard::Timing accessTiming = access.timing();
        accessTiming.debounceMs = 100;
        access.setTiming(accessTiming);
    }
};

} // namespace

class TstSessionGuard : public QObject
{
    Q_OBJECT
    TestEnv m_processEnv; // the preference store binds to the first environment of the process

private slots:
    void startWithoutRecordSupervisesNothing();
    void startWithEmptySessionLogsOut();
    void withoutClientNoAuthUserIsHeldSoStartLogsOutLocally();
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

void TstSessionGuard::startWithoutRecordSupervisesNothing()
{
    Fixture f;
    SessionRoutes routes;
    routes.navigator.pushNamed("/home");
    QCoro::waitFor(f.sessionGuard.start(routes.navigator.top()));
    QVERIFY(!f.sessionGuard.isSupervising());
    QVERIFY(f.sessionGuard.channelNames().isEmpty());
    QCOMPARE(routes.top(), QStringLiteral("/home"));
    QCOMPARE(f.calls("logout"), 0);
}

void TstSessionGuard::startWithEmptySessionLogsOut()
{
    Fixture f;
    SessionRoutes routes;
    routes.navigator.pushNamed("/signup");
    routes.navigator.pushNamed("/home");
    f.signInMain();
    LocalSession::saveNow(f.prefs, f.shop.uid, "key", "USER2", f.shop.email, QString());
    QCoro::waitFor(f.sessionGuard.start(routes.navigator.top()));
    QCOMPARE(routes.top(), QStringLiteral("/login"));
    QCOMPARE(routes.navigator.depth(), 1);
    QVERIFY(!LocalSession::loadNow(f.prefs));
    QVERIFY(!f.main->auth().currentSession());
    QVERIFY(!f.sessionGuard.isSupervising());
}

// A guard given no client holds no auth user: a start ends the local session alone, opening no channel and
// signing no client out.
void TstSessionGuard::withoutClientNoAuthUserIsHeldSoStartLogsOutLocally()
{
    Fixture f;
    SessionRoutes routes;
    routes.navigator.pushNamed("/home");
    f.signInMain();
    SessionGuard guard(nullptr, f.prefs);
    QCoro::waitFor(guard.start(routes.navigator.top()));
    QCOMPARE(routes.top(), QStringLiteral("/login"));
    QVERIFY(!LocalSession::loadNow(f.prefs));
    QVERIFY(guard.channelNames().isEmpty());
    QVERIFY(!guard.isSupervising());
    QVERIFY(f.main->auth().currentSession());
    QCOMPARE(f.calls("check_login_session"), 0);
}

void TstSessionGuard::supervisesFromTheRoutePage()
{
    ManualTimers timers;
    Fixture f(&timers);
    SessionRoutes routes;
    routes.navigator.pushNamed("/home");
    auto* page = new QWidget(routes.navigator.top()); // a page of the main frame, inside the route
    f.signInMain();
    QCoro::waitFor(f.sessionGuard.start(page));
    QCOMPARE(f.sessionGuard.boundScreen(), routes.navigator.top());
    QCOMPARE(f.sessionGuard.channelNames(),
             (QStringList { "session-" + f.shop.uid + "-USER2", "ping-channel", "access-" + f.shop.uid }));
    delete page; // the user moves to another page: supervision goes on
    for (int poll = 1; poll <= 2; ++poll) {
        const int before = f.calls("check_login_session");
        timers.advance(f.sessionGuard.timing().pollMs);
        QTRY_COMPARE(f.calls("check_login_session"), before + 1);
    }
    QVERIFY(f.sessionGuard.isSupervising());
    QCOMPARE(routes.top(), QStringLiteral("/home"));
}

void TstSessionGuard::offlineTimeline()
{
    ManualTimers timers;
    Fixture f(&timers);
    SessionRoutes routes;
    routes.navigator.pushNamed("/home");
    f.signInMain();
    const SessionGuard::Timing t = f.sessionGuard.timing();
    // The online probe finds no name: each failing poll still shows in the backend's call log.
    const QJsonObject probeRow { { "uid", "admin" }, { "username", "data" } };
    const QString probeName
        = f.server->rows("control_logusers_duplicate", probeRow).first().toObject().value("name").toString();
    QVERIFY(!probeName.isEmpty());
    f.server->updateRows("control_logusers_duplicate", probeRow, { { "name", "" } });
    AnswerWatch answers(f.main);
    const auto probes = [&answers] { return answers.count("control_logusers_duplicate"); };

    QCoro::waitFor(f.sessionGuard.start(routes.navigator.top()));
    QVERIFY(f.sessionGuard.hasOfflineCountdown());
    // Polls that fail meanwhile keep the first countdown: it ends one offline interval after the first failure.
    for (int elapsed = t.pollMs; elapsed < t.offlineMs; elapsed += t.pollMs) {
        const int before = probes();
        timers.advance(t.pollMs);
        QTRY_COMPARE(probes(), before + 1);
        QCOMPARE(routes.top(), QStringLiteral("/home"));
    }
    QCOMPARE(timers.startsOf(t.offlineMs), 1);
    timers.advance(int(t.offlineMs - 1 - timers.now()));
    QCOMPARE(routes.top(), QStringLiteral("/home"));
    timers.advance(1);
    QTRY_COMPARE(routes.top(), QStringLiteral("/no-internet"));
    QVERIFY(f.sessionGuard.wentOffline());
    QVERIFY(LocalSession::loadNow(f.prefs)); // offline is not a log-out

    // The no-internet page restarts supervision bound to itself; online again leads home.
    f.server->updateRows("control_logusers_duplicate", probeRow, { { "name", probeName } });
    QCoro::waitFor(f.sessionGuard.start(routes.navigator.top()));
    QTRY_COMPARE_WITH_TIMEOUT(routes.top(), QStringLiteral("/home"), 2000);
    QVERIFY(!f.sessionGuard.wentOffline());
    QCOMPARE(routes.navigator.depth(), 1);
}

void TstSessionGuard::successWithinCountdownCancelsIt()
{
    ManualTimers timers;
    Fixture f(&timers);
    SessionRoutes routes;
    routes.navigator.pushNamed("/home");
    f.signInMain();
    const SessionGuard::Timing t = f.sessionGuard.timing();
    QCoro::waitFor(f.sessionGuard.start(routes.navigator.top()));
    f.server->setOffline(true);
    timers.advance(t.pollMs);
    QTRY_VERIFY(f.sessionGuard.hasOfflineCountdown());
    f.server->setOffline(false);
    timers.advance(t.pollMs);
    QTRY_VERIFY(!f.sessionGuard.hasOfflineCountdown());
    // Polls answered for longer than the countdown would have run.
    for (int elapsed = 0; elapsed <= t.offlineMs; elapsed += t.pollMs) {
        const int before = f.calls("check_login_session");
        timers.advance(t.pollMs);
        // At least this poll: a check the guard sends on its own once back online may land in the same step.
        QTRY_VERIFY(f.calls("check_login_session") > before);
    }
    QCOMPARE(routes.top(), QStringLiteral("/home"));
    QCOMPARE(routes.built.value("/no-internet"), 0);
}

void TstSessionGuard::takeOverElsewhereLogsOut()
{
    Fixture f;
    SessionRoutes routes;
    routes.navigator.pushNamed("/signup");
    routes.navigator.pushNamed("/home");
    f.sessionGuard.timing().pollMs = 60000; // only the session channel can notice
    f.signInMain();
    QCoro::waitFor(f.sessionGuard.start(routes.navigator.top()));
    QTRY_VERIFY_WITH_TIMEOUT(f.main->realtime() && f.sessionGuard.channelNames().size() == 3, 2000);
    QTRY_VERIFY_WITH_TIMEOUT(SessionFixture::channelsJoined(f.main), 2000);

    SupabaseClient* other = f.client("other");
    QCOMPARE(f.signInAs(other, "user2", false).value("status").toString(), QStringLiteral("confirm"));
    QCOMPARE(f.signInAs(other, "user2", true).value("status").toString(), QStringLiteral("ok"));

    QTRY_COMPARE_WITH_TIMEOUT(routes.top(), QStringLiteral("/login"), 3000);
    QCOMPARE(routes.navigator.depth(), 1);
    QVERIFY(!LocalSession::loadNow(f.prefs));
    QVERIFY(!f.main->auth().currentSession());
    QVERIFY(!f.sessionGuard.isSupervising());
}

void TstSessionGuard::otherStaffUserChangeCausesNoCheck()
{
    Fixture f;
    SessionRoutes routes;
    routes.navigator.pushNamed("/home");
    f.sessionGuard.timing().pollMs = 60000;
    f.signInMain();
    QCoro::waitFor(f.sessionGuard.start(routes.navigator.top()));
    QTRY_VERIFY_WITH_TIMEOUT(SessionFixture::channelsJoined(f.main), 2000);
    f.server->clearCallLog();
    AnswerWatch answers(f.main);

    // Another user's change, then the user's own: only the second leads to a session check, and it comes
    // after the first was received.
    f.server->updateRows("control_logusers", { { "uid", f.shop.uid }, { "username", "USER3" } },
                         { { "role", "manager" } });
    f.server->updateRows("control_logusers", { { "uid", f.shop.uid }, { "username", "USER2" } },
                         { { "role", "manager" } });
    QTRY_VERIFY_WITH_TIMEOUT(f.calls("check_login_session") >= 1, 2000);
    QCOMPARE(f.calls("check_login_session"), 1);
    QTRY_COMPARE(answers.count("check_login_session"), 1); // a log-out would begin with the answer: none does
    QVERIFY(!f.sessionGuard.isLoggingOut());
    QVERIFY(f.sessionGuard.isSupervising());
    QCOMPARE(routes.top(), QStringLiteral("/home")); // "staylogin"
}

void TstSessionGuard::twoForcedLogoutsSignOutOnce()
{
    Fixture f;
    SessionRoutes routes;
    routes.navigator.pushNamed("/home");
    f.signInMain();
    f.server->clearCallLog();
    QObject* screen = routes.navigator.top();
    auto first = f.sessionGuard.forceLogout(screen);
    auto second = f.sessionGuard.forceLogout(screen);
    QCoro::waitFor(std::move(first));
    QCoro::waitFor(std::move(second));
    QTRY_COMPARE(routes.top(), QStringLiteral("/login"));
    // Both log-outs have completed: a second sign-out would have been sent by now.
    QCOMPARE(f.calls("logout"), 1);
    QCOMPARE(routes.built.value("/login"), 1);
}

void TstSessionGuard::authUserMismatchLogsOutUnlessSwitching()
{
    ManualTimers timers;
    Fixture f(&timers);
    SessionRoutes routes;
    routes.navigator.pushNamed("/home");
    f.signInMain();
    QCoro::waitFor(f.sessionGuard.start(routes.navigator.top()));

    // An account switch in progress: the auth user is another account for a moment.
    f.sessionGuard.beginAccountSwitch();
    QVERIFY(f.sessionGuard.isAccountSwitching());
    QVERIFY(!f.sessionGuard.isSupervising());
    f.signedIn(f.main, QStringLiteral("branch@example.com"));
    QCoro::waitFor(f.sessionGuard.start(routes.navigator.top()));
    timers.advance(2 * f.sessionGuard.timing().pollMs);
    QTest::qWait(kAnswerMs); // polls meanwhile see the other account and log nobody out
    QCOMPARE(routes.top(), QStringLiteral("/home"));
    QVERIFY(LocalSession::loadNow(f.prefs));
    QCOMPARE(f.calls("logout"), 0);

    f.sessionGuard.endAccountSwitch();
    timers.advance(f.sessionGuard.timing().pollMs);
    QTRY_COMPARE(routes.top(), QStringLiteral("/login"));
    QVERIFY(!LocalSession::loadNow(f.prefs));
}

void TstSessionGuard::burstOfStaffChangesGivesOneAccessCheck()
{
    Fixture f;
    SessionRoutes routes;
    routes.navigator.pushNamed("/home");
    RecordingAccessCheck recorder;
    const QList<bool>& checks = recorder.checks;
    f.sessionGuard.setAccessCheck(&recorder);
    f.sessionGuard.timing().pollMs = 60000;
    f.signInMain();
    MessageLogCapture log({ "corvanta.*" });
    QCoro::waitFor(f.sessionGuard.start(routes.navigator.top()));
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
    const QString token = LocalSession::loadNow(f.prefs)->value(LocalSession::kSession);
    QVERIFY(!log.mentions(token));
    QVERIFY(!log.mentions("session_hash"));
    QVERIFY(!log.mentions(LocalSession::loadNow(f.prefs)->value(LocalSession::kUserKey)));
}

// Wired as the program wires them: supervision and the access guard share the one staff-user channel,
// so a change leads to one access check, not one per guard.
void TstSessionGuard::staffChangesReachTheAccessGuardOverOneChannel()
{
    Fixture f;
    SessionRoutes routes;
    routes.navigator.pushNamed("/home");
    QStringList pages;
    Supervision supervision({ [&pages] { pages << "home"; }, [&pages](const QString& status) { pages << status; } },
                            f.main, f.prefs);
    AccessGuard& access = supervision.access();
    access.setRoleCheck(AccountCheckService::over(f.main));
    SessionGuard& guard = supervision.session();
    AccessGuard::Timing accessTiming = f.access.timing(); // the shortened debounce
    accessTiming.checkIntervalMs = 60000; // only changes and starts check
    access.setTiming(accessTiming);
    guard.timing() = f.sessionGuard.timing();
    guard.timing().pollMs = 60000;
    f.signInMain();
    QCoro::waitFor(guard.start(routes.navigator.top()));
    QVERIFY(access.isActive());
    QCOMPARE(f.calls("check_owner_role"), 1);
    QStringList accessChannels;
    for (const auto* channel : f.main->channels()) {
        if (channel->name().startsWith("access-"))
            accessChannels << channel->name();
    }
    QCOMPARE(accessChannels, QStringList { "access-" + f.shop.uid });
    QCOMPARE(guard.channelNames(),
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
    guard.stop();
    QVERIFY(guard.channelNames().isEmpty());
    QCOMPARE(access.channelName(), "access-" + f.shop.uid);
    access.stop();
    QVERIFY(f.main->channels().isEmpty());
}

void TstSessionGuard::stopEndsTimersAndChannels()
{
    ManualTimers timers;
    Fixture f(&timers);
    SessionRoutes routes;
    routes.navigator.pushNamed("/home");
    f.signInMain();
    QCoro::waitFor(f.sessionGuard.start(routes.navigator.top()));
    f.server->setOffline(true);
    timers.advance(f.sessionGuard.timing().pollMs);
    QTRY_VERIFY(f.sessionGuard.hasOfflineCountdown());
    f.sessionGuard.stop();
    QVERIFY(!f.sessionGuard.isSupervising());
    QVERIFY(!f.sessionGuard.hasOfflineCountdown());
    QVERIFY(f.sessionGuard.channelNames().isEmpty());
    QVERIFY(f.main->channels().isEmpty());
    QCOMPARE(timers.pending(), 0);
    timers.advance(2 * f.sessionGuard.timing().offlineMs); // past the stopped countdown: nothing fires
    QCOMPARE(routes.top(), QStringLiteral("/home"));
    QVERIFY(!f.sessionGuard.hasOfflineCountdown());
}

#include "test_main.h"
CORVANTA_TEST_MAIN(TstSessionGuard)
#include "tst_session_guard.moc"
