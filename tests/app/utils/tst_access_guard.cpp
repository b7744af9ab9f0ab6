/*
 * Tests AccessGuard, which asks the check_owner_role function about the signed-in account and
 * reacts by going home, opening a status page or logging out. Each test gets a fresh guard from
 * init, built over a fixture client and a Preferences file. answerWith programs what the fake
 * server answers, and checkCalls counts how often the function was called. Actions the guard takes
 * land in m_nav, while route changes made through RouteNavigator land in m_routes. Realtime tests
 * insert staff rows and wait for the guard's "ACCESS REALTIME EVENT" log lines to know every
 * change has arrived.
 */
#include "client_backend_fixture.h"
#include "message_log_capture.h"

#include "core/route_navigator.h"
#include "services/account_check_service.h"
#include "utils/access_guard.h"
#include "utils/local_session.h"

namespace {

// Records each route change as "replace:" or "only:" followed by the route, so a test can compare
// the whole list; every change reports success.
class RecordingNavigator : public RouteNavigator
{
public:
    QStringList opened;
    bool replaceTopWith(const QString& route) override
    {
        opened << "replace:" + route;
        return true;
    }
    bool removeAllAndPush(const QString& route) override
    {
        opened << "only:" + route;
        return true;
    }
    // The top route is the last recorded entry with its prefix, or empty when nothing was opened.
    QString topRouteName() const override { return opened.isEmpty() ? QString() : opened.last(); }
};

} // namespace

namespace {

/// Staff-table changes the guard's channel has received.
int realtimeEvents(const MessageLogCapture& log)
{
    // QStringList::count counts only lines exactly equal to the marker, not lines that contain it.
    return int(log.lines().count(QStringLiteral("ACCESS REALTIME EVENT")));
}

} // namespace

class TstAccessGuard : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void statusSequences_data();
    void statusSequences();
    void restartWithTheStatusPageShownGoesHomeOnOk_data();
    void restartWithTheStatusPageShownGoesHomeOnOk();
    void userNotFoundLogsOut();
    void incompleteRecordAsksNothing();
    void withoutClientNothingIsAskedAndLogOutEndsLocally();
    void burstOfStaffChangesGivesOneCheck();
    void watchedChangesGoToTheWatcher();
    void unwatchLeavesARunningGuardItsChannel();
    void periodicCheckFollowsLatestStartAndStops();
    void ownerRoleFunctionAnswers_data();
    void ownerRoleFunctionAnswers();

private:
    // Writes all five keys of a session record; removing one key or passing an empty username
    // makes the record incomplete.
    void saveRecord(const QString& uid, const QString& username = QStringLiteral("USER2"));
    int checkCalls() const;
    void answerWith(const QString& status);

    TestEnv m_env;
    std::unique_ptr<Preferences> m_prefs; // the guard's store of the local session record
    std::unique_ptr<ClientBackendFixture> m_fx;
    std::unique_ptr<AccessGuard> m_guard; // a fresh guard for each test
    // Owned by m_fx and valid only while the fixture lives.
    SupabaseClient* m_client = nullptr;
    QString m_uid;
    QStringList m_nav;
    RecordingNavigator m_routes;
    // Read by the registered function at call time, so answerWith can change the answer without
    // registering it again.
    QString m_status;
};

void TstAccessGuard::init()
{
    // Deleting the file first means each test starts with no saved record.
    QFile::remove(m_env.path() + "/session.json");
    m_prefs = std::make_unique<Preferences>(m_env.path() + "/session.json");
    m_fx = std::make_unique<ClientBackendFixture>();
    m_client = m_fx->client();
    m_uid = m_fx->signedIn(m_client);
    // Installed before the guard exists, so every route change it makes is recorded in m_routes.
    RouteNavigator::setInstance(&m_routes);
    m_routes.opened.clear();
    m_nav.clear();
    m_guard = std::make_unique<AccessGuard>(m_client, *m_prefs);
    AccessGuard& guard = *m_guard;
    // The first field is the period that periodicCheckFollowsLatestStartAndStops shrinks to 60 ms;
    // at 60000 the periodic check does not fire within the other tests.
    guard.setTiming({ 60000, 300, 0 });
    guard.setRoleCheck(AccountCheckService::over(m_client));
    // The first action goes home, the second opens the status page for a status word, and the
    // third is left empty; restartWithTheStatusPageShownGoesHomeOnOk adds a fourth.
    guard.setActions(
        { [this] { m_nav << "home"; }, [this](const QString& status) { m_nav << "status:" + status; }, {} });
    m_status = "ok";
}

void TstAccessGuard::cleanup()
{
    m_guard.reset(); // closes its channel while the client is still there
    // Unset before the fixture goes, so no later code reaches this test's navigator.
    RouteNavigator::setInstance(nullptr);
    m_fx.reset();
    m_prefs.reset();
}

void TstAccessGuard::saveRecord(const QString& uid, const QString& username)
{
    Preferences& prefs = *m_prefs;
    prefs.setString("uid", uid);
    prefs.setString("user_key", "key-1");
    prefs.setString("username", username);
    prefs.setString("usermail", "shop@example.com");
    prefs.setString("session", "token-1");
}

int TstAccessGuard::checkCalls() const
{
    int n = 0;
    for (const auto& call : m_fx->server->callLog())
        n += call.kind == "function" && call.name == "check_owner_role";
    return n;
}

void TstAccessGuard::answerWith(const QString& status)
{
    // Clearing the earlier injection lets an answer that follows "FAIL" reach the function again.
    m_fx->server->clearInjections();
    if (status == "FAIL") {
        // The function now fails with HTTP 500; m_status and the handler registered earlier are
        // left unchanged.
        m_fx->server->injectError("check_owner_role", "edge function crashed", 500);
        return;
    }
    m_status = status;
    m_fx->server->registerFunction("check_owner_role", [this](localbackend::CallContext&, const QJsonObject&) {
        if (m_status == "<none>")
            return QJsonValue(QJsonObject { { "role", "cashier" } });
        // "<text>" gives the JSON as a string, which the table expects to be read like an object,
        // opening "status:inactive".
        if (m_status == "<text>")
            return QJsonValue(QString(R"({"status":"inactive"})"));
        return QJsonValue(QJsonObject { { "status", m_status }, { "role", "cashier" } });
    });
}

void TstAccessGuard::statusSequences_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("navigation");
    QTest::addColumn<bool>("blocked");

    // Each answer is one check in turn; navigation is what m_nav holds after all of them, and
    // blocked is the guard's final state.
    QTest::newRow("ok while not blocked") << QStringList { "ok" } << QStringList {} << false;
    QTest::newRow("inactive") << QStringList { "inactive" } << QStringList { "status:inactive" } << true;
    QTest::newRow("same status twice opens once")
        << QStringList { "no_owner", "no_owner", "no_owner" } << QStringList { "status:no_owner" } << true;
    QTest::newRow("changed status replaces page")
        << QStringList { "no_role", "inactive" } << QStringList { "status:no_role", "status:inactive" } << true;
    QTest::newRow("ok while blocked goes home once")
        << QStringList { "inactive", "ok", "ok" } << QStringList { "status:inactive", "home" } << false;
    QTest::newRow("answer without status") << QStringList { "<none>" } << QStringList { "status:" } << true;
    QTest::newRow("answer as JSON text") << QStringList { "<text>" } << QStringList { "status:inactive" } << true;
    QTest::newRow("unknown word restricts")
        << QStringList { "suspended" } << QStringList { "status:suspended" } << true;
    // A failed check moves nothing: the block and the page opened before stay, and a failure first
    // leaves the guard unblocked with no navigation.
    QTest::newRow("failures change nothing")
        << QStringList { "inactive", "FAIL", "inactive", "FAIL" } << QStringList { "status:inactive" } << true;
    QTest::newRow("failure first") << QStringList { "FAIL" } << QStringList {} << false;
}

void TstAccessGuard::statusSequences()
{
    QFETCH(QStringList, answers);
    QFETCH(QStringList, navigation);
    QFETCH(bool, blocked);
    saveRecord(m_uid);
    QObject screen;
    for (const QString& answer : answers) {
        answerWith(answer);
        // waitFor runs the event loop until the check's coroutine finishes.
        QCoro::waitFor(m_guard->check(&screen));
        QCoreApplication::processEvents(); // the navigation hold (none here) ends on the next turn
    }
    QCOMPARE(m_nav, navigation);
    QCOMPARE(m_guard->isBlocked(), blocked);
    // Every answer, failures included, costs exactly one call, and none of these statuses changes
    // a route through the navigator.
    QCOMPARE(checkCalls(), int(answers.size()));
    QVERIFY(m_routes.opened.isEmpty());
}

// An account switch made from the owner assignment restarts supervision, which forgets the block; when the new
// account answers "ok", the status page it left on screen goes, and only then.
void TstAccessGuard::restartWithTheStatusPageShownGoesHomeOnOk_data()
{
    QTest::addColumn<bool>("statusPageShown");
    QTest::addColumn<QStringList>("navigation");
    QTest::newRow("page still shown") << true << QStringList { "status:no_owner", "home" };
    QTest::newRow("page already gone") << false << QStringList { "status:no_owner" };
}

void TstAccessGuard::restartWithTheStatusPageShownGoesHomeOnOk()
{
    QFETCH(bool, statusPageShown);
    QFETCH(QStringList, navigation);
    bool shown = false;
    // The fourth action tells the guard whether the status page is still on screen; going home
    // clears that, and opening the page sets it.
    m_guard->setActions({ [&] {
                             m_nav << "home";
                             shown = false;
                         },
                          [&](const QString& status) {
                              m_nav << "status:" + status;
                              shown = true;
                          },
                          {},
                          [&] { return shown; } });
    saveRecord(m_uid);
    QObject screen;
    answerWith("no_owner");
    QCoro::waitFor(m_guard->check(&screen));
    QVERIFY(m_guard->isBlocked());
    QCoreApplication::processEvents(); // the navigation hold (none here) ends on the next turn
    // Decides, after the block, whether the status page counts as still shown or as already
    // closed.
    shown = statusPageShown;

    answerWith("ok");
    // A start, unlike a check, forgets the block, so "ok" goes home only when the fourth action
    // says the page is shown.
    QCoro::waitFor(m_guard->start(&screen));
    QCOMPARE(m_nav, navigation);
    QVERIFY(!m_guard->isBlocked());
    m_guard->stop();
}

void TstAccessGuard::userNotFoundLogsOut()
{
    saveRecord(m_uid);
    answerWith("user_not_found");
    QObject screen;
    QVERIFY(m_client->auth().currentSession());
    QCoro::waitFor(m_guard->start(&screen));
    // Unlike the statuses above, user_not_found replaces the whole route stack with /login instead
    // of calling an action.
    QCOMPARE(m_routes.opened, QStringList { "only:/login" });
    QVERIFY(!LocalSession::loadNow(*m_prefs));
    for (const QString& key : LocalSession::keys())
        QVERIFY(!m_prefs->contains(key));
    // The client's own session ends as well as the local record, and the guard stops supervising.
    QVERIFY(!m_client->auth().currentSession());
    QVERIFY(!m_guard->isActive());
    QVERIFY(m_nav.isEmpty());
}

void TstAccessGuard::incompleteRecordAsksNothing()
{
    QObject screen;
    saveRecord(m_uid);
    // Without the session key the record is incomplete, so no check is asked.
    m_prefs->remove("session");
    QCoro::waitFor(m_guard->check(&screen));
    // An empty username also leaves the record incomplete.
    saveRecord(m_uid, "");
    QCoro::waitFor(m_guard->check(&screen));
    QCOMPARE(checkCalls(), 0);
}

void TstAccessGuard::withoutClientNothingIsAskedAndLogOutEndsLocally()
{
    // With no client the guard opens no channel and calls nothing, and the saved record survives
    // the start.
    AccessGuard guard(nullptr, *m_prefs);
    guard.setRoleCheck(AccountCheckService::over(nullptr));
    guard.setActions({ [this] { m_nav << "home"; }, [this](const QString& s) { m_nav << "status:" + s; }, {} });
    saveRecord(m_uid);
    QObject screen;
    QCoro::waitFor(guard.start(&screen));
    QVERIFY(guard.channelName().isEmpty());
    QCOMPARE(checkCalls(), 0);
    QVERIFY(m_nav.isEmpty()); // a check that cannot be asked moves nothing
    QVERIFY(LocalSession::loadNow(*m_prefs));

    // A forced log-out still clears the local record and opens /login, but leaves the fixture
    // client's session alone.
    QCoro::waitFor(guard.defaultForceLogout(&screen));
    QCOMPARE(m_routes.opened, QStringList { "only:/login" });
    QVERIFY(!LocalSession::loadNow(*m_prefs));
    QVERIFY(m_client->auth().currentSession()); // no client was given: no one else's session ends
}

void TstAccessGuard::burstOfStaffChangesGivesOneCheck()
{
    saveRecord(m_uid);
    answerWith("ok");
    QObject screen;
    QCoro::waitFor(m_guard->start(&screen));
    QCOMPARE(checkCalls(), 1);
    // Joining happens asynchronously, so the test polls until the first channel reports it has
    // joined.
    QTRY_VERIFY(!m_client->channels().isEmpty() && m_client->channels().first()->isJoined());
    // The guard's channel is named "access-" followed by the user's uid.
    QCOMPARE(m_client->channels().first()->name(), "access-" + m_uid);

    // Capturing only begins after the start's check, so the log holds just what the inserts cause.
    MessageLogCapture log({ "corvanta.access" });
    for (int i = 0; i < 10; ++i)
        m_fx->server->insertRow("control_logusers",
                                { { "uid", m_uid }, { "username", QString("U%1").arg(i) }, { "role", "cashier" } });
    // Every change has arrived and the debounced check has been answered after the last of them.
    QTRY_VERIFY_WITH_TIMEOUT(realtimeEvents(log) == 10 && log.contains("ACCESS STATUS = ok"), 3000);
    // Ten inserts give a single debounced check on top of the one made by start.
    QCOMPARE(checkCalls(), 2);

    m_guard->stop();
    QVERIFY(m_client->channels().isEmpty());
}

void TstAccessGuard::watchedChangesGoToTheWatcher()
{
    saveRecord(m_uid);
    answerWith("ok");
    AccessGuard& guard = *m_guard;
    int changes = 0;
    // Watching before any start opens the channel for the watcher alone; its changes call the
    // callback and ask no check.
    guard.watchStaffUsers(m_uid, [&changes] { ++changes; });
    QCOMPARE(guard.channelName(), "access-" + m_uid);
    QTRY_VERIFY(!m_client->channels().isEmpty() && m_client->channels().first()->isJoined());
    QCOMPARE(m_client->channels().size(), 1);
    // A QPointer to the channel lets the test confirm that a later start reuses this very object.
    const QPointer<backend::RealtimeChannel> watched = m_client->channels().first();

    MessageLogCapture log({ "corvanta.access" });
    for (int i = 0; i < 10; ++i)
        m_fx->server->insertRow("control_logusers",
                                { { "uid", m_uid }, { "username", QString("U%1").arg(i) }, { "role", "cashier" } });
    QTRY_VERIFY_WITH_TIMEOUT(realtimeEvents(log) == 10 && changes >= 1, 3000);
    // The ten changes are debounced for the watcher as well, giving one call.
    QCOMPARE(changes, 1);
    QCOMPARE(checkCalls(), 0);

    // A start for the watched account keeps the channel; changes still go to the watcher alone.
    QObject screen;
    // The start makes its own first check but keeps the watched channel instead of opening a
    // second one.
    QCoro::waitFor(guard.start(&screen));
    QCOMPARE(checkCalls(), 1);
    QCOMPARE(m_client->channels().size(), 1);
    QCOMPARE(m_client->channels().first(), watched.data());
    m_fx->server->insertRow("control_logusers", { { "uid", m_uid }, { "username", "V" }, { "role", "cashier" } });
    // The watcher's turn came when the guard's own check would have run.
    QTRY_COMPARE_WITH_TIMEOUT(changes, 2, 3000);
    // After the start, changes still reach only the watcher and cost no check.
    QCOMPARE(checkCalls(), 1);

    // A stop leaves the channel to the watch.
    guard.stop();
    QVERIFY(!guard.isActive());
    QCOMPARE(m_client->channels().size(), 1);
    m_fx->server->insertRow("control_logusers", { { "uid", m_uid }, { "username", "W" }, { "role", "cashier" } });
    QTRY_COMPARE_WITH_TIMEOUT(changes, 3, 3000);

    // Unwatching after the stop leaves nothing using the channel, so it closes and the name
    // clears.
    guard.unwatchStaffUsers();
    QVERIFY(m_client->channels().isEmpty());
    QVERIFY(guard.channelName().isEmpty());
    QCOMPARE(checkCalls(), 1);
}

// The reverse order: unwatching while the guard runs keeps the channel, and changes go back to the
// guard's debounced check.
void TstAccessGuard::unwatchLeavesARunningGuardItsChannel()
{
    saveRecord(m_uid);
    answerWith("ok");
    AccessGuard& guard = *m_guard;
    QObject screen;
    QCoro::waitFor(guard.start(&screen));
    int changes = 0;
    guard.watchStaffUsers(m_uid, [&changes] { ++changes; });
    QCOMPARE(m_client->channels().size(), 1);
    guard.unwatchStaffUsers();
    QCOMPARE(m_client->channels().size(), 1);
    QTRY_VERIFY(m_client->channels().first()->isJoined());

    MessageLogCapture log({ "corvanta.access" });
    for (int i = 0; i < 10; ++i)
        m_fx->server->insertRow("control_logusers",
                                { { "uid", m_uid }, { "username", QString("U%1").arg(i) }, { "role", "cashier" } });
    QTRY_VERIFY_WITH_TIMEOUT(realtimeEvents(log) == 10 && log.contains("ACCESS STATUS = ok"), 3000);
    QCOMPARE(checkCalls(), 2);
    // The watcher was never called, even though it was set on a channel the guard already had.
    QCOMPARE(changes, 0);

    guard.stop();
    QVERIFY(m_client->channels().isEmpty());
}

// A start binds the periodic check to the frame it is given; after that frame is gone and a new
// one starts the guard (a log-out and a new sign-in), the checks go on for the new frame.
void TstAccessGuard::periodicCheckFollowsLatestStartAndStops()
{
    saveRecord(m_uid);
    answerWith("ok");
    // A 60 ms period lets several periodic checks happen within the test.
    m_guard->setTiming({ 60, 300, 0 });
    const int period = m_guard->timing().checkIntervalMs;
    auto first = std::make_unique<QObject>();
    QCoro::waitFor(m_guard->start(first.get()));
    QTRY_VERIFY(checkCalls() >= 3);
    // Destroying the frame given to start ends the periodic checks bound to it.
    first.reset();
    QTest::qWait(3 * period); // a check begun before ends
    // Counting starts only after any check begun while the frame lived has had time to finish.
    const int afterFirstGone = checkCalls();
    QTest::qWait(4 * period); // four periods pass without a check
    QCOMPARE(checkCalls(), afterFirstGone);

    QObject second;
    QCoro::waitFor(m_guard->start(&second));
    const int atSecondStart = checkCalls();
    // A new start with a new frame brings the periodic checks back.
    QTRY_VERIFY(checkCalls() >= atSecondStart + 2);

    m_guard->stop();
    // A stop ends the checks just as the loss of the frame did.
    QTest::qWait(2 * period); // a check begun before ends
    const int stopped = checkCalls();
    QTest::qWait(4 * period); // four periods pass without a check
    QCOMPARE(checkCalls(), stopped);
}

void TstAccessGuard::ownerRoleFunctionAnswers_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("status");
    QTest::newRow("ok") << ""
                        << "ok";
    QTest::newRow("no role") << "role="
                             << "no_role";
    QTest::newRow("inactive") << "active=false"
                              << "inactive";
    QTest::newRow("no owner") << "owner=none"
                              << "no_owner";
    QTest::newRow("unknown user") << "user=GONE"
                                  << "user_not_found";
}

void TstAccessGuard::ownerRoleFunctionAnswers()
{
    QFETCH(QString, change);
    QFETCH(QString, status);
    // Two rows share the uid, an owner and a cashier; each change alters one of them, or asks
    // about a username that has no row.
    m_fx->server->insertRow("control_logusers", { { "uid", m_uid }, { "username", "OWNER" }, { "role", "owner" } });
    m_fx->server->insertRow("control_logusers", { { "uid", m_uid }, { "username", "USER2" }, { "role", "cashier" } });
    QString user = "USER2";
    if (change == "role=")
        m_fx->server->updateRows("control_logusers", { { "uid", m_uid }, { "username", "USER2" } }, { { "role", "" } });
    if (change == "active=false")
        m_fx->server->updateRows("control_logusers", { { "uid", m_uid }, { "username", "USER2" } },
                                 { { "active", false } });
    if (change == "owner=none")
        m_fx->server->updateRows("control_logusers", { { "uid", m_uid }, { "username", "OWNER" } },
                                 { { "role", "manager" } });
    if (change == "user=GONE")
        user = "GONE";
    // Calls the function directly through AccountCheckService, without the guard, and compares
    // only the returned status.
    const QJsonObject answer = awaitOk(AccountCheckService::check(m_client, m_uid, user));
    QCOMPARE(answer.value("status").toString(), status);
}

#include "test_main.h"
CORVANTA_TEST_MAIN(TstAccessGuard)
#include "tst_access_guard.moc"
