/*
 * Tests the app-update pages against a scripted backend: the gate page that checks access before
 * handing over to the next page, the live guard that re-checks on a timer and on realtime change
 * events, the forced-update page, and the in-app download page. Each test gets a fresh preferences
 * file, a signed-in client fixture, and a shown stacked widget driven by a Navigator registered as
 * the global route navigator; cleanup tears these down again and resets the guard timing. Backend
 * state is changed only through controlRow, which writes the control row for app name, "pc"
 * platform and "app" build type. Pages are observed through the object names of their labels,
 * buttons and dialogs, and asynchronous results are awaited with QTRY macros.
 */
#include "answer_watch.h"
#include "client_backend_fixture.h"

#include "app_update/app_update_service.h"
#include "app_update/pages/app_force_update_page.h"
#include "app_update/pages/app_in_app_update_page.h"
#include "app_update/pages/app_live_update_guard.h"
#include "app_update/pages/app_update_gate_page.h"
#include "app_update/update_config.h"
#include "platform/system_opener.h"
#include "recording_system_opener.h"
#include "scripted_http_server.h"
#include "ui/common/wrap_label.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QWheelEvent>

#include "ui/navigator.h"

namespace {

// Dialogs are windows of their own, so they are looked up among the top-level widgets rather than
// under a page; returns the first visible one with that object name, or null.
QDialog* visibleDialog(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->objectName() == name)
            return d;
    }
    return nullptr;
}

// Each matching dialog adds a bool, that is 1, so a test can tell exactly one open offer from
// several.
int visibleDialogs(const QString& name)
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += qobject_cast<QDialog*>(w) && w->isVisible() && w->objectName() == name;
    return n;
}

// Gives an empty string when the root is null or has no label of that name, so a missing label
// fails the comparison instead of crashing.
QString labelText(QWidget* root, const char* name)
{
    auto* label = root ? root->findChild<QLabel*>(name) : nullptr;
    return label ? label->text() : QString();
}

} // namespace

class TstUpdatePages : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void longForcedTitleWrapsAndScrolls();
    void formatBytes_data();
    void formatBytes();
    void progressLine();
    void gateShowsConnectionErrorThenHandsOverOnRetry();
    void gateHoldsBlockedBuild();
    void liveGuardPutsUpForcedPageOnceOnMaintenance();
    void liveGuardIgnoresCanUseFalseAndOtherBuilds();
    void liveGuardOffersEachVersionOnce();
    void inAppPageFromForcedPageDownloadsAndStarts();
    void inAppPageShowsFailureAndRetries();

private:
    // Inserts the row on first use, otherwise changes only the given columns; see the definition
    // below.
    void controlRow(const QJsonObject& values);
    QWidget* top() const { return m_navigator->top(); }
    /// Update checks the backend has been asked for.
    int accessChecks() const
    {
        // Counts the check_app_access calls in the server's log, so the count grows by one for
        // each re-check the guard makes.
        int n = 0;
        for (const auto& call : m_fx->server->callLog())
            n += call.name == QLatin1String("check_app_access");
        return n;
    }

    TestEnv m_env;
    std::unique_ptr<Preferences> m_prefs; // the update services' store, fresh for each test
    std::unique_ptr<ClientBackendFixture> m_fx;
    // Owned by m_fx; only valid between init and cleanup.
    SupabaseClient* m_client = nullptr;
    std::unique_ptr<QStackedWidget> m_stack;
    // Parented to m_stack, so it is destroyed with the stack.
    Navigator* m_navigator = nullptr;
    // Collects the paths it is asked to open in files instead of opening them; the download tests
    // read that list.
    RecordingSystemOpener m_opener;
};

void TstUpdatePages::init()
{
    // Removing the file first keeps offers and downloaded versions stored by an earlier test out
    // of this one.
    QFile::remove(m_env.path() + "/update.json");
    m_prefs = std::make_unique<Preferences>(m_env.path() + "/update.json");
    m_fx = std::make_unique<ClientBackendFixture>();
    m_client = m_fx->client();
    m_fx->signedIn(m_client);
    m_stack = std::make_unique<QStackedWidget>();
    m_stack->resize(1000, 800);
    // The stack is shown so that isVisible on a page's buttons reflects the page's own choices and
    // not a hidden parent.
    m_stack->show();
    m_navigator = new Navigator(m_stack.get(), m_stack.get());
    // "/home" is the route that removeAllAndPush, pushNamed and topRouteName refer to in the
    // tests.
    m_navigator->addRoute("/home", [] { return new QLabel("home"); });
    // Pages that navigate through RouteNavigator reach this navigator.
    RouteNavigator::setInstance(m_navigator);
    m_opener.files.clear();
    // A short first value makes the guard's timed re-checks come often enough for the tests to
    // count several within a few seconds.
    AppLiveUpdateGuard::timing() = { 200, 0 };
}

void TstUpdatePages::cleanup()
{
    // Dialogs left open by a test are deleted, so visibleDialog and visibleDialogs in the next
    // test do not find them.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QDialog*>(w))
            w->deleteLater();
    }
    // Unregistered before the stack goes, so nothing navigates through a navigator being
    // destroyed.
    RouteNavigator::setInstance(nullptr);
    m_stack.reset();
    // The stack and the pages and guards in it go before the fixture that owns m_client.
    m_fx.reset();
    // Restores the default timing for tests that do not set their own.
    AppLiveUpdateGuard::timing() = {};
}

void TstUpdatePages::controlRow(const QJsonObject& values)
{
    // Only these three columns pick the row; the live guard test adds a second row with platform
    // "mobile" that this match never touches.
    const QJsonObject match { { "app_name", update_config::appName() }, { "platform", "pc" }, { "build_type", "app" } };
    // Later calls merge, so columns set earlier stay; e.g. after setting message "Faster search."
    // and version 42, a call with only version 43 keeps that message.
    if (m_fx->server->rows("app_update_control", match).isEmpty()) {
        QJsonObject row = match;
        for (auto it = values.begin(); it != values.end(); ++it)
            row.insert(it.key(), it.value());
        m_fx->server->insertRow("app_update_control", row);
    } else {
        m_fx->server->updateRows("app_update_control", match, values);
    }
}

void TstUpdatePages::formatBytes_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "0 B";
    // Negative counts are shown as 0 B, like zero.
    QTest::newRow("negative") << qint64(-5) << "0 B";
    QTest::newRow("bytes") << qint64(1023) << "1023 B";
    // 1536 / 1024 = 1.5, printed with two decimals and the KB unit.
    QTest::newRow("1536") << qint64(1536) << "1.50 KB";
    QTest::newRow("2 MiB") << qint64(2097152) << "2.00 MB";
    // 5 TiB is 5 × 1024 GB = 5120 GB; there is no unit above GB.
    QTest::newRow("stops at GB") << qint64(5) * 1024 * 1024 * 1024 * 1024 << "5120.00 GB";
}

void TstUpdatePages::formatBytes()
{
    QFETCH(qint64, count);
    QFETCH(QString, text);
    QCOMPARE(AppInAppUpdatePage::formatBytes(count), text);
}

void TstUpdatePages::progressLine()
{
    // 1048576 bytes is 1.00 MB and 2097152 is 2.00 MB; the fraction 0.5 is printed as 50%, then
    // two spaces and the sizes.
    QCOMPARE(AppInAppUpdatePage::progressLine(1048576, 2097152, 0.5), QString("50%  (1.00 MB / 2.00 MB)"));
    // A total of -1 means the size is unknown, so only "Downloading..." is shown, whatever has
    // arrived.
    QCOMPARE(AppInAppUpdatePage::progressLine(4000, -1, 0), QString("Downloading..."));
}

void TstUpdatePages::gateShowsConnectionErrorThenHandsOverOnRetry()
{
    // With the server offline the gate's first check fails, which should put up the forced page
    // with a connection error.
    m_fx->server->setOffline(true);
    auto* gate = new AppUpdateGatePage([] { return new QLabel("auth gate"); }, m_navigator,
                                       new AppUpdateService(m_client, m_prefs.get(), &m_opener));
    m_navigator->push(gate);
    QTRY_VERIFY_WITH_TIMEOUT(!gate->isChecking(), 20000);
    auto* forced = gate->findChild<AppForceUpdatePage*>();
    QVERIFY(forced);
    QCOMPARE(labelText(forced, "forceUpdateTitle"), QString("Connection Error"));
    // The fixed sentence is followed by more text after the newline, checked by length on the next
    // line.
    QVERIFY(labelText(forced, "forceUpdateMessage").startsWith("Could not verify app access.\n"));
    QVERIFY(labelText(forced, "forceUpdateMessage").size() > QString("Could not verify app access.\n").size());

    // Back online, a retry lets the check pass and the gate hands over to the page its factory
    // builds.
    m_fx->server->setOffline(false);
    QTest::mouseClick(forced->findChild<QPushButton*>("forceUpdateRetryButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QLabel*>(top()) && qobject_cast<QLabel*>(top())->text() == "auth gate",
                             20000);
    // Depth 1 shows the gate was replaced by the next page, not covered by it.
    QCOMPARE(m_navigator->depth(), 1);
}

void TstUpdatePages::gateHoldsBlockedBuild()
{
    // can_use false, with its own title and message, is to hold the build at the gate.
    controlRow({ { "can_use", false }, { "title", "Not for this build" }, { "message", "Please reinstall." } });
    auto* gate = new AppUpdateGatePage([] { return new QLabel("auth gate"); }, m_navigator,
                                       new AppUpdateService(m_client, m_prefs.get(), &m_opener));
    m_navigator->push(gate);
    QTRY_VERIFY(!gate->isChecking());
    QTRY_VERIFY(gate->findChild<AppForceUpdatePage*>());
    QCOMPARE(labelText(gate, "forceUpdateTitle"), QString("Not for this build"));
    // The gate stays on top; it never hands over to "auth gate".
    QCOMPARE(top(), gate);
}

void TstUpdatePages::liveGuardPutsUpForcedPageOnceOnMaintenance()
{
    AppLiveUpdateGuard::timing() = { 60000, 0 }; // only the change event can bring it up quickly
    // The row exists with maintenance off before the guard starts, so only the later change turns
    // it on.
    controlRow({ { "maintenance_mode", false } });
    auto* sales = new QLabel("sales");
    m_navigator->removeAllAndPush(sales, "/home");
    QPointer<AppLiveUpdateGuard> guard
        = new AppLiveUpdateGuard(m_client, new AppUpdateService(m_client, m_prefs.get(), &m_opener), sales);
    guard->start(sales);
    // The test waits for the channel to be joined before changing the row, so the change event can
    // reach the guard.
    QTRY_VERIFY(!m_client->channels().isEmpty() && m_client->channels().first()->isJoined());
    // The channel name ends in the platform of the control row.
    QCOMPARE(m_client->channels().first()->name(), QString("live-app-update-pc"));

    controlRow({ { "maintenance_mode", true }, { "title", "Maintenance" }, { "message", "Back soon." } });
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<AppForceUpdatePage*>(top()), 10000);
    auto* forced = qobject_cast<AppForceUpdatePage*>(top());
    QCOMPARE(labelText(forced, "forceUpdateTitle"), QString("Maintenance"));
    // Depth 1 means the forced page replaced everything under it.
    QCOMPARE(m_navigator->depth(), 1);
    QTRY_VERIFY(!guard); // the sales page went, and its guard with it
    // The guard's channel is gone with the guard.
    QTRY_VERIFY(m_client->channels().isEmpty());

    // Retry while maintenance lasts changes nothing; after it ends, the sales page comes back.
    AnswerWatch answers(m_client);
    QTest::mouseClick(forced->findChild<QPushButton*>("forceUpdateRetryButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(answers.count("check_app_access") > 0, 10000); // asked again, and answered
    // While maintenance lasts, a retry leaves the forced page on top.
    QCOMPARE(top(), forced);
    controlRow({ { "maintenance_mode", false } });
    QTest::mouseClick(forced->findChild<QPushButton*>("forceUpdateRetryButton"), Qt::LeftButton);
    // Once maintenance is off, a retry brings the "/home" route back as the only page.
    QTRY_COMPARE(m_navigator->topRouteName(), QString("/home"));
    QCOMPARE(m_navigator->depth(), 1);
}

void TstUpdatePages::liveGuardIgnoresCanUseFalseAndOtherBuilds()
{
    // can_use false, a notice and a high version are all set, yet no forced page or offer is
    // expected.
    controlRow({ { "can_use", false }, { "show_notice", true }, { "latest_version_code", 99 } });
    auto* sales = new QLabel("sales");
    m_navigator->removeAllAndPush(sales, "/home");
    auto* guard = new AppLiveUpdateGuard(m_client, new AppUpdateService(m_client, m_prefs.get(), &m_opener), sales);
    guard->start(sales);
    // A maintenance row for "mobile" must not reach the guard of the "pc" build.
    m_fx->server->insertRow("app_update_control",
                            { { "app_name", update_config::appName() },
                              { "platform", "mobile" },
                              { "build_type", "app" },
                              { "maintenance_mode", true } });
    // Several re-checks, each answered before the next is asked.
    const int before = accessChecks();
    // Four more re-checks give the guard enough chances to react before the checks below.
    QTRY_VERIFY_WITH_TIMEOUT(accessChecks() >= before + 4, 5000);
    QCOMPARE(top(), sales);
    QCOMPARE(visibleDialogs("updateOfferDialog"), 0);
    QVERIFY(!guard->isForced());
}

void TstUpdatePages::liveGuardOffersEachVersionOnce()
{
    // The empty title makes the offer fall back to "Update Available".
    controlRow({ { "show_notice", true },
                 { "latest_version_code", 42 },
                 { "latest_version_name", "4.2" },
                 { "title", "" },
                 { "message", "Faster search." } });
    auto* sales = new QLabel("sales");
    m_navigator->removeAllAndPush(sales, "/home");
    auto* guard = new AppLiveUpdateGuard(m_client, new AppUpdateService(m_client, m_prefs.get(), &m_opener), sales);
    guard->start(sales);

    QTRY_VERIFY(visibleDialog("updateOfferDialog"));
    QDialog* offer = visibleDialog("updateOfferDialog");
    QCOMPARE(labelText(offer, "updateOfferTitle"), QString("Update Available"));
    // The offer text is the message, a blank line, then the version name with its code in
    // brackets.
    QCOMPARE(labelText(offer, "updateOfferMessage"), QString("Faster search.\n\nLatest version: 4.2 (42)"));
    QTest::qWait(600); // ticks while the offer is open are dropped
    // Still exactly one offer after the wait, so ticks did not stack a second dialog.
    QCOMPARE(visibleDialogs("updateOfferDialog"), 1);
    QTest::mouseClick(offer->findChild<QPushButton*>("updateOfferLaterButton"), Qt::LeftButton);
    QTRY_VERIFY(!guard->isOfferOpen());
    // Re-checks go on (each answered before the next is asked) and offer the same version no more.
    const int afterLater = accessChecks();
    // Three more re-checks for version 42 bring no new offer, since that version was already
    // offered.
    QTRY_VERIFY_WITH_TIMEOUT(accessChecks() >= afterLater + 3, 5000);
    QCOMPARE(visibleDialogs("updateOfferDialog"), 0);

    // A higher version code is offered even though the last one was turned down.
    controlRow({ { "latest_version_code", 43 }, { "latest_version_name", "4.3" } });
    QTRY_VERIFY(visibleDialog("updateOfferDialog"));
    QCOMPARE(labelText(visibleDialog("updateOfferDialog"), "updateOfferMessage"),
             QString("Faster search.\n\nLatest version: 4.3 (43)"));
    QTest::mouseClick(visibleDialog("updateOfferDialog")->findChild<QPushButton*>("updateOfferLaterButton"),
                      Qt::LeftButton);
    QTRY_VERIFY(!guard->isOfferOpen());

    // Withdrawn and shown again: offered again.
    controlRow({ { "show_notice", false } });
    // Withdrawing the notice clears the remembered version, so the same version 43 is offered
    // again below.
    QTRY_VERIFY(!guard->lastOfferedVersion().has_value());
    controlRow({ { "show_notice", true } });
    QTRY_VERIFY(visibleDialog("updateOfferDialog"));
    QCOMPARE(guard->lastOfferedVersion(), std::optional<qint64>(43));
}

void TstUpdatePages::longForcedTitleWrapsAndScrolls()
{
    // A title of 300 characters without a blank, in the smallest window: it wraps inside the word, nothing of it is
    // cut, and the page scrolls (the wheel too) to the buttons below it.
    const QString title = QString("UpdateRequiredForEveryCounterOfTheShop").repeated(8).left(300);
    AppForceUpdatePage page(title, "", "https://example.invalid/setup.exe", {}, m_prefs.get(), &m_opener);
    // Small enough that the title and buttons cannot all fit without scrolling.
    page.resize(420, 160);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto* label = page.findChild<WrapLabel*>("forceUpdateTitle");
    QVERIFY(label);
    QCOMPARE(label->text(), title);
    QVERIFY(!label->isCut());
    QVERIFY(label->width() <= 420);
    // The label is at least as tall as the height its text needs at its width, so no wrapped line
    // is clipped.
    QVERIFY(label->height() >= label->heightForWidth(label->width()));
    auto* scroll = page.findChild<QScrollArea*>("forceUpdateScroll");
    QVERIFY(scroll);
    // Wrapping inside the word keeps the content within the width, so there is nothing to scroll
    // sideways.
    QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    // An angle delta of -240 is two wheel notches downward, sent to the viewport where a real
    // wheel would land.
    QWheelEvent wheel(QPointF(50, 50), scroll->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -240),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(scroll->viewport(), &wheel);
    QTRY_VERIFY(scroll->verticalScrollBar()->value() > 0);
}

void TstUpdatePages::inAppPageFromForcedPageDownloadsAndStarts()
{
    ScriptedHttpServer server;
    server.setAnswer("/CorvantaSetup.exe", { 200, QByteArray(200000, 'm'), true, 4, {} });
    auto* forced
        = new AppForceUpdatePage("Update Required", "", server.url("/CorvantaSetup.exe"), {}, m_prefs.get(), &m_opener);
    m_navigator->removeAllAndPush(forced);
    // An empty message falls back to the default text.
    QCOMPARE(labelText(forced, "forceUpdateMessage"), QString("You must update the app to continue."));
    QTest::mouseClick(forced->findChild<QPushButton*>("updateNowButton"), Qt::LeftButton);
    // "Update now" first asks how to update; the in-app choice opens the download page.
    QTRY_VERIFY(visibleDialog("updateMethodDialog"));
    QTest::mouseClick(visibleDialog("updateMethodDialog")->findChild<QPushButton*>("updateMethodInAppButton"),
                      Qt::LeftButton);
    QTRY_VERIFY(qobject_cast<AppInAppUpdatePage*>(top()));
    auto* page = qobject_cast<AppInAppUpdatePage*>(top());
    // Reached from the forced page, the download page offers no way back.
    QVERIFY(!page->findChild<QToolButton*>("appBarBackButton")->isVisible());
    QVERIFY(!page->findChild<QPushButton*>("backButton")->isVisible());
    // The forced page was given no version, so name is empty and code is 0.
    QCOMPARE(labelText(page, "inAppUpdateVersion"), QString("Latest version:  (0)"));

    QTRY_COMPARE_WITH_TIMEOUT(page->statusText(), QString("Installer opened"), 10000);
    QCOMPARE(m_opener.files.size(), 1);
    // The installer is saved under app_update_cache with the file name from the URL and opened
    // once.
    QVERIFY(m_opener.files.first().endsWith("/app_update_cache/CorvantaSetup.exe"));
    // The stored version code is 0, the version this download was started with.
    QCOMPARE(m_prefs->intOr("last_downloaded_update_version_code", -1), qint64(0));
    QVERIFY(page->findChild<QPushButton*>("installButton")->isVisible());
}

void TstUpdatePages::inAppPageShowsFailureAndRetries()
{
    ScriptedHttpServer server;
    AppUpdateResult result;
    result.updateUrl = server.url("/missing.exe");
    result.latestVersionCode = 7;
    result.latestVersionName = "7.0";
    // The service has no client here; the page only downloads from the result's URL.
    auto* page = new AppInAppUpdatePage(new AppUpdateService(nullptr, m_prefs.get(), &m_opener), result, false);
    QVERIFY(m_navigator->pushNamed("/home"));
    m_navigator->push(page);
    // Pushed over "/home", this page shows its back button, unlike when reached from the forced
    // page.
    QVERIFY(page->findChild<QToolButton*>("appBarBackButton")->isVisible());
    QTRY_VERIFY(page->hasFailed());
    // The server has no answer for this path, so the download fails with 404.
    QCOMPARE(page->statusText(), QString("Download failed\nException: Update download failed with status 404"));
    auto* retry = page->findChild<QPushButton*>("retryDownloadButton");
    QVERIFY(retry->isVisible());

    // The same path now answers, so the retry succeeds.
    server.setAnswer("/missing.exe", { 200, "MZ", true, 1, {} });
    QTest::mouseClick(retry, Qt::LeftButton);
    QTRY_COMPARE(page->statusText(), QString("Installer opened"));
    // The version code stored after the download is the result's 7.
    QCOMPARE(m_prefs->intOr("last_downloaded_update_version_code"), qint64(7));
    QTest::mouseClick(page->findChild<QPushButton*>("backButton"), Qt::LeftButton);
    // Back returns to the page underneath.
    QTRY_COMPARE(m_navigator->topRouteName(), QString("/home"));
}

#include "test_main.h"
CORVANTA_TEST_MAIN(TstUpdatePages)
#include "tst_update_pages.moc"
