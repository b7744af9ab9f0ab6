/*
 * Drives AppStartup and the window set-up against a window manager that records each call, with
 * the start-up steps swapped for ones that log or throw. Window options must be applied in a fixed
 * order once the window is ready to show. The default steps must act on the client and store the
 * AppContext holds. A scanner failure is logged while start-up goes on to sign-up, a failing step
 * shows an error page in place of the program, and closing stops the scanner before the window is
 * destroyed.
 */
#include "app_context.h"
#include "app_startup.h"
#include "app_update/app_update_service.h"
#include "client_backend_fixture.h"
#include "fake_scanner_bridge.h"
#include "log_category_switch.h"
#include "my_app.h"
#include "platform/window_manager.h"
#include "platform/window_setup.h"
#include "screens/ph_sign_screen.h"
#include "screens/startup_error_screen.h"
#include "test_env.h"
#include "ui/main_window.h"
#include "ui/navigator.h"

#include <QLabel>
#include <QtTest>

#include <stdexcept>

namespace {

/// Records every call in order; "ready to show" is reported on the next turn of the event loop.
class RecordingWindowManager : public WindowManager
{
public:
    // Each call in order, as a name with its arguments, so a test compares the whole sequence at
    // once.
    QStringList calls;
    bool fullScreen = false;
    bool maximized = false;
    bool minimized = false;
    // When set, ensureInitialized logs init and then throws, which makes the window stage of
    // start-up fail.
    bool failInit = false;

    QCoro::Task<> ensureInitialized() override
    {
        calls << "init";
        if (failInit)
            throw std::runtime_error("no display");
        co_return;
    }
    void waitUntilReadyToShow(std::function<void()> onReady) override
    {
        calls << "wait";
        // Deferring the callback to the next event-loop turn lets the caller return first, which
        // windowOptionsInOrder checks by seeing only wait logged right after prepare.
        QTimer::singleShot(0, this, std::move(onReady));
    }
    bool isFullScreen() const override { return fullScreen; }
    bool isMaximized() const override { return maximized; }
    bool isMinimized() const override { return minimized; }
    void setFullScreen(bool on) override { calls << QStringLiteral("fullScreen:%1").arg(on); }
    void restore() override { calls << "restore"; }
    void setSize(const QSize& s) override { calls << QStringLiteral("size:%1x%2").arg(s.width()).arg(s.height()); }
    void center() override { calls << "center"; }
    void setMinimumSize(const QSize& s) override
    {
        calls << QStringLiteral("min:%1x%2").arg(s.width()).arg(s.height());
    }
    void show() override { calls << "show"; }
    void focus() override { calls << "focus"; }
    void destroy() override { calls << "destroy"; }
};

QCoro::Task<> noBackend()
{
    co_return;
}

/// Parts for a context whose client reaches no backend (the update gate's check fails at once), over a store
/// of the test's own.
struct OfflineParts
{
    // Declared before the client, so it is built first and already exists when the client is given
    // its address.
    Preferences prefs;
    backend::SupabaseClient client;

    explicit OfflineParts(const TestEnv& env)
        : prefs(env.path() + "/program.json")
        , client(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("anon"), &prefs)
    {
    }
};

} // namespace

class TstAppStartup : public QObject
{
    Q_OBJECT

private slots:
    void windowOptionsInOrder_data();
    void windowOptionsInOrder();
    void defaultStepsWorkOnTheContextsClientAndStore();
    void scannerFailureIsWrittenAndStartupGoesOn();
    void failedStepShowsErrorPage_data();
    void failedStepShowsErrorPage();
    void closeStopsScannerThenDestroys_data();
    void closeStopsScannerThenDestroys();
};

void TstAppStartup::windowOptionsInOrder_data()
{
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<bool>("minimized");
    QTest::addColumn<QStringList>("calls");
    // Every row ends with the same size, centring, minimum size, show and focus; only what comes
    // between wait and them differs.
    const QStringList tail { "size:1000x800", "center", "min:420x800", "show", "focus" };
    QTest::newRow("normal") << false << false << false << (QStringList { "wait" } + tail);
    // A maximised or minimised window is restored first, and a full-screen one has full screen
    // turned off (logged as fullScreen:0), before the size is set.
    QTest::newRow("maximised") << false << true << false << (QStringList { "wait", "restore" } + tail);
    QTest::newRow("minimised") << false << false << true << (QStringList { "wait", "restore" } + tail);
    QTest::newRow("full screen") << true << false << false << (QStringList { "wait", "fullScreen:0" } + tail);
}

void TstAppStartup::windowOptionsInOrder()
{
    TestEnv env;
    QFETCH(bool, fullScreen);
    QFETCH(bool, maximized);
    QFETCH(bool, minimized);
    QFETCH(QStringList, calls);
    RecordingWindowManager wm;
    wm.fullScreen = fullScreen;
    wm.maximized = maximized;
    wm.minimized = minimized;
    WindowSetup::prepare(wm);
    QCOMPARE(wm.calls, QStringList { "wait" }); // not waited for: start-up goes on at once
    // QTRY waits for the deferred ready callback, after which the whole sequence must match.
    QTRY_COMPARE(wm.calls, calls);
}

// The program's own steps restore the session of the client the context holds and clear the download record
// of the store it holds.
void TstAppStartup::defaultStepsWorkOnTheContextsClientAndStore()
{
    TestEnv env;
    OfflineParts parts(env);
    // A stored session that cannot be read: restoring it drops it from the client's store.
    const QString sessionKey = parts.client.auth().storageKey();
    parts.prefs.setString(sessionKey, "not a session");
    for (const QString& key : AppUpdateService::downloadRecordKeys())
        parts.prefs.setString(key, "left by an earlier download");
    FakeScannerBridge bridge;
    AppContext context({ .client = &parts.client, .preferences = &parts.prefs, .scannerBridge = &bridge });

    // Both entries are checked present first, so their absence at the end shows that the steps
    // removed them.
    QVERIFY(parts.prefs.contains(sessionKey));
    QVERIFY(parts.prefs.contains(AppUpdateService::downloadRecordKeys().first()));

    // initializeBackend drops the unreadable session and clearDownloadedUpdates every download
    // record key, each reaching them only through the context.
    QCoro::waitFor(AppStartup::initializeBackend(context));
    QCoro::waitFor(AppStartup::clearDownloadedUpdates(context));
    QVERIFY(!parts.prefs.contains(sessionKey));
    for (const QString& key : AppUpdateService::downloadRecordKeys())
        QVERIFY(!parts.prefs.contains(key));
}

void TstAppStartup::scannerFailureIsWrittenAndStartupGoesOn()
{
    // The update gate asks the backend whether this build may run.
    ClientBackendFixture fx;
    Preferences prefs(fx.env.path() + "/program.json");
    RecordingWindowManager wm;
    MainWindow window;
    FakeScannerBridge bridge;
    AppContext context({ .client = fx.client(), .preferences = &prefs, .scannerBridge = &bridge });
    AppStartup startup(&wm, &window, context);
    QStringList order;
    // The first step is plain and the other two are coroutines; the expected order shows they run
    // as given and the scanner starts only after the last.
    startup.setSteps({ [&] { order << "sqlite"; },
                       [&]() -> QCoro::Task<> {
                           order << "backend";
                           co_return;
                       },
                       [&]() -> QCoro::Task<> {
                           order << "cleanup";
                           co_return;
                       } });
    bridge.onStart = [&] {
        order << "scanner";
        throw std::runtime_error("Address already in use (port 45678)");
    };
    // The scanner category is switched on so its debug message is written; ignoreMessage then
    // hides it and fails the test should it not appear.
    const LogCategorySwitch logged({ "corvanta.scanner" });
    QTest::ignoreMessage(QtDebugMsg, "Scanner Server AUTO START ERROR: Address already in use (port 45678)");
    QCoro::waitFor(startup.run());

    QCOMPARE(order, (QStringList { "sqlite", "backend", "cleanup", "scanner" }));
    // Only the first two calls are pinned: the window is initialised, then its ready wait is asked
    // for, whatever follows.
    QCOMPARE(wm.calls.mid(0, 2), (QStringList { "init", "wait" }));
    QVERIFY(startup.root());
    // Despite the scanner's throw, a root is made and put into the window.
    QCOMPARE(window.content(), startup.root());
    // The update gate lets the program run; without a session the sign-in gate opens sign-up.
    Navigator* navigator = startup.root()->navigator();
    // QTRY waits while the gates decide; the sign-up route replaces the gate, leaving a stack of
    // one.
    QTRY_COMPARE(navigator->topRouteName(), QString("/signup"));
    QVERIFY(qobject_cast<PhSignScreen*>(navigator->top()));
    QCOMPARE(navigator->depth(), 1);
}

void TstAppStartup::failedStepShowsErrorPage_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("text");
    // Each message names the stage that failed, then the text of the exception that stage threw.
    QTest::newRow("sqlite") << "sqlite"
                            << "Local storage could not be prepared: library missing";
    QTest::newRow("window") << "window"
                            << "The window could not be prepared: no display";
    QTest::newRow("backend") << "backend"
                             << "The connection to the server could not be set up: bad URL";
}

void TstAppStartup::failedStepShowsErrorPage()
{
    TestEnv env;
    QFETCH(QString, failing);
    QFETCH(QString, text);
    RecordingWindowManager wm;
    // The window stage fails through the window manager, not through a step, so setSteps below
    // gets only the other two steps.
    wm.failInit = failing == "window";
    MainWindow window;
    FakeScannerBridge bridge;
    OfflineParts parts(env);
    AppContext context({ .client = &parts.client, .preferences = &parts.prefs, .scannerBridge = &bridge });
    AppStartup startup(&wm, &window, context);
    startup.setSteps({ [failing] {
                          if (failing == "sqlite")
                              throw std::runtime_error("library missing");
                      },
                       [failing]() -> QCoro::Task<> {
                           if (failing == "backend")
                               throw std::runtime_error("bad URL");
                           co_return;
                       } });
    bool scannerStarted = false;
    bridge.onStart = [&] { scannerStarted = true; };
    QCoro::waitFor(startup.run());

    // Whichever stage fails, no root is made, the scanner never starts and the error page is shown
    // in a visible window.
    QVERIFY(!startup.root());
    QVERIFY(!scannerStarted);
    auto* error = qobject_cast<StartupErrorScreen*>(window.content());
    QVERIFY(error);
    QCOMPARE(error->findChild<QLabel*>("startupErrorText")->text(), text);
    QVERIFY(window.isVisible());
}

void TstAppStartup::closeStopsScannerThenDestroys_data()
{
    QTest::addColumn<bool>("stopFails");
    QTest::newRow("stop succeeds") << false;
    QTest::newRow("stop fails") << true;
}

void TstAppStartup::closeStopsScannerThenDestroys()
{
    TestEnv env;
    QFETCH(bool, stopFails);
    RecordingWindowManager wm;
    FakeScannerBridge bridge;
    // The stop is logged into the window manager's own calls, so one list shows whether it comes
    // before destroy.
    bridge.onStop = [&] {
        wm.calls << "scannerStop";
        if (stopFails)
            throw std::runtime_error("not running");
    };
    const LogCategorySwitch logged({ "corvanta.scanner" });
    OfflineParts parts(env);
    AppContext context({ .client = &parts.client, .preferences = &parts.prefs, .scannerBridge = &bridge });
    MyApp root(&wm, context);
    QTest::ignoreMessage(
        QtDebugMsg, stopFails ? "Scanner Server AUTO STOP ERROR: not running" : "Corvanta Scanner Server AUTO STOPPED");
    // Emitting the window manager's closeRequested starts the close that MyApp handles.
    emit wm.closeRequested();
    QTRY_COMPARE(wm.calls, (QStringList { "scannerStop", "destroy" }));
}

#include "test_main.h"
CORVANTA_TEST_MAIN(TstAppStartup)
#include "tst_app_startup.moc"
