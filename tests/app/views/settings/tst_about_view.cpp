/*
 * Tests the About settings page against a scripted update service and a recording link opener,
 * which keeps every address it is handed so a test can compare what would have opened. The
 * scripted service counts sessions and checks in file-level globals. It answers each check with a
 * copy of a shared result after a 100 ms coroutine sleep, and it records what the forced-update
 * page receives. init resets the opener and every global before each test, so counts start from
 * zero. Tests click named child widgets and wait on the view's updateCheckSettled signal before
 * checking snack bars, dialogs and recorded calls.
 */
#include "test_env.h"

#include "platform/external_links.h"
#include "recording_system_opener.h"
#include "services/about_update_check.h"
#include "ui/common/snack_bar.h"
#include "views/settings/about_view.h"

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

#include <qcorotimer.h>

namespace {

// Counts newSession calls. A retry reuses the check of its session, so it must not raise this
// count.
int g_sessions = 0;
// Counts how often a session's check coroutine has started, retries included.
int g_checks = 0;
// The answer every check returns. It is copied only when the sleep ends, so a test may change it
// between checks and the next check sees the change.
AboutUpdateCheck::Result g_result;
// The retry the view handed to the forced-update page. It stays empty until a blocked result is
// shown.
AboutUpdateCheck::Check g_retry;
QString g_forcedTitle;

// Each call raises g_sessions once and returns a check that can run many times. Every run raises
// g_checks, waits 100 ms and returns a copy of g_result.
AboutUpdateCheck::Check session()
{
    ++g_sessions;
    return []() -> QCoro::Task<AboutUpdateCheck::Result> {
        ++g_checks;
        // The sleep keeps the check pending long enough for a test to see the busy state and to
        // click a second time.
        co_await QCoro::sleepFor(std::chrono::milliseconds(100));
        AboutUpdateCheck::Result copy = g_result;
        co_return copy;
    };
}

// Keeps the title and takes ownership of the retry that the view passed for a blocked result, so a
// test can inspect the title and call the retry later. The context argument is not used.
void recordForced(QObject*, const AboutUpdateCheck::Result& result, AboutUpdateCheck::Check retry)
{
    g_forcedTitle = result.title;
    g_retry = std::move(retry);
}

// Sessions and the forced-update page as the test scripts them.
class ScriptedUpdateCheck : public AboutUpdateCheck
{
public:
    Check newSession() override { return session(); }
    void showForcedUpdate(QObject* context, const Result& result, Check retry) override
    {
        recordForced(context, result, std::move(retry));
    }
};

} // namespace

class TstAboutView : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test function and empties the opener's recorded addresses and all globals,
    // so results from one test never carry into the next.
    void init()
    {
        m_links.urls.clear();
        g_sessions = g_checks = 0;
        g_result = {};
        g_retry = nullptr;
        g_forcedTitle.clear();
    }

    // Each row pairs an address with whether ExternalLinks::open accepts it. Only http, https and
    // mailto pass, and an https address without a host is refused, as is an empty one.
    void onlyWebAndMailAddressesOpen_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://example.com/download" << true;
        QTest::newRow("http") << "http://example.com" << true;
        QTest::newRow("mailto") << "mailto:support@example.com" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("program") << "C:/Windows/System32/cmd.exe" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("no host") << "https://" << false;
        QTest::newRow("empty") << "" << false;
    }
    void onlyWebAndMailAddressesOpen()
    {
        QFETCH(QString, address);
        QFETCH(bool, opens);
        QCOMPARE(ExternalLinks::open(m_links, QUrl(address)), opens);
        // A refused address never reaches the opener, and an accepted one reaches it exactly once.
        QCOMPARE(m_links.urls.size(), opens ? 1 : 0);
    }

    void withoutUpdateServiceTheCheckSaysSo()
    {
        TestEnv env;
        // With no update service the view still runs a check and ends it with a failure snack.
        AboutView view(nullptr, &m_links);
        QSignalSpy settled(&view, &AboutView::updateCheckSettled);
        view.findChild<QPushButton*>("aboutUpdateRow")->click();
        // QTRY keeps the event loop running for up to 5 s, so the check's coroutine can finish.
        QTRY_COMPARE_WITH_TIMEOUT(settled.size(), 1, 5000);
        QCOMPARE(SnackBar::shown(&view)->text(), QString("Update check failed: No update information"));
    }

    void upToDateAndTwoQuickTapsRunOneCheck()
    {
        TestEnv env;
        ScriptedUpdateCheck check;
        AboutView view(&check, &m_links);
        QSignalSpy settled(&view, &AboutView::updateCheckSettled);
        auto* row = view.findChild<QPushButton*>("aboutUpdateRow");
        row->click();
        // Right after the first click the check is pending and the trail stack shows index 1.
        // Index 0 comes back once the check settles.
        QVERIFY(view.isChecking());
        QCOMPARE(view.findChild<QStackedWidget*>("aboutUpdateTrail")->currentIndex(), 1);
        // The second click lands while the first check is still sleeping. The counts below show
        // that it starts no new session and no new check.
        row->click();
        QTRY_COMPARE_WITH_TIMEOUT(settled.size(), 1, 5000);
        QCOMPARE(g_sessions, 1);
        QCOMPARE(g_checks, 1);
        QVERIFY(!view.isChecking());
        QCOMPARE(view.findChild<QStackedWidget*>("aboutUpdateTrail")->currentIndex(), 0);
        QCOMPARE(SnackBar::shown(&view)->text(), QString("You are already using the latest version."));
    }

    void optionalUpdateShowsTheDialog()
    {
        TestEnv env;
        g_result.optionalUpdate = true;
        g_result.updateUrl = "https://example.com/CorvantaTavoSetup.exe";
        ScriptedUpdateCheck check;
        AboutView view(&check, &m_links);
        // The view is shown so that the dialog parented to it can become visible.
        view.show();
        QSignalSpy settled(&view, &AboutView::updateCheckSettled);
        view.findChild<QPushButton*>("aboutUpdateRow")->click();
        QTRY_COMPARE_WITH_TIMEOUT(settled.size(), 1, 5000);
        auto* dialog = view.findChild<QDialog*>("updateDialog");
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->findChild<QLabel*>("updateDialogTitle")->text(), QString("Update Available"));
        QCOMPARE(dialog->findChild<QLabel*>("updateDialogMessage")->text(),
                 QString("A new version is available. Please update your app."));
        // Update now opens the result's updateUrl and leaves the dialog open. Only Later closes
        // it, after which no updateDialog child remains.
        dialog->findChild<QPushButton*>("updateNowButton")->click();
        QCOMPARE(m_links.urls, QList<QUrl> { QUrl(g_result.updateUrl) });
        QVERIFY(dialog->isVisible());
        dialog->findChild<QPushButton*>("updateLaterButton")->click();
        QTRY_VERIFY(!view.findChild<QDialog*>("updateDialog"));
    }

    void blockedOpensTheForcedPageWhoseRetryAsksTheSameService()
    {
        TestEnv env;
        g_result.blocked = true;
        g_result.title = "Maintenance";
        ScriptedUpdateCheck check;
        AboutView view(&check, &m_links);
        QSignalSpy settled(&view, &AboutView::updateCheckSettled);
        view.findChild<QPushButton*>("aboutUpdateRow")->click();
        QTRY_COMPARE_WITH_TIMEOUT(settled.size(), 1, 5000);
        // A blocked result goes to showForcedUpdate with its title rather than to a snack.
        QCOMPARE(g_forcedTitle, QString("Maintenance"));
        QVERIFY(g_retry);
        g_result.blocked = false;
        // Running the retry reuses the one session's check: g_checks goes from 1 to 2, g_sessions
        // stays at 1, and the retry sees the unblocked result set just before.
        const AboutUpdateCheck::Result again = QCoro::waitFor(g_retry());
        QVERIFY(!again.blocked);
        QCOMPARE(g_sessions, 1);
        QCOMPARE(g_checks, 2);
    }

    void helpRequestOpensWebMail()
    {
        TestEnv env;
        AboutView view(nullptr, &m_links);
        view.show();
        view.findChild<QPushButton*>("aboutHelpRow")->click();
        auto* dialog = view.findChild<QDialog*>("helpRequestDialog");
        QVERIFY(dialog && dialog->isVisible());
        auto* text = dialog->findChild<QPlainTextEdit*>("helpProblemText");
        QCOMPARE(text->placeholderText(), QString("Describe your problem here..."));
        // Text made only of whitespace counts as empty, so Send opens nothing.
        text->setPlainText("   \n  ");
        dialog->findChild<QPushButton*>("helpSendButton")->click();
        QVERIFY(m_links.urls.isEmpty());
        text->setPlainText("  Printer & drawer stopped  ");
        dialog->findChild<QPushButton*>("helpSendButton")->click();
        QCOMPARE(m_links.urls.size(), 1);
        // The text is trimmed and percent-encoded into the body after a fixed subject. For
        // example, '&' becomes %26 and each space becomes %20.
        QCOMPARE(m_links.urls[0].toString(QUrl::FullyEncoded),
                 ExternalLinks::webMailComposeAddress()
                     + "Corvanta%20Tavo%20Help%20%26%20Support&body=Printer%20%26%20drawer%20stopped");
        // Sending leaves the dialog open, and only Cancel closes it.
        QVERIFY(dialog->isVisible());
        dialog->findChild<QPushButton*>("helpCancelButton")->click();
        QTRY_VERIFY(!view.findChild<QDialog*>("helpRequestDialog"));
    }

    void tutorialOpensTheVideo()
    {
        TestEnv env;
        AboutView view(nullptr, &m_links);
        QCOMPARE(view.findChild<QLabel*>("aboutProductName")->text(), QString("Corvanta Tavo"));
        // The card holds its seven items and nothing else: no version line among them.
        for (QLabel* label : view.findChildren<QLabel*>())
            QVERIFY2(!label->text().startsWith("Version"), qPrintable(label->text()));
        // The tutorial box opens the tutorial address exactly once.
        view.findChild<QPushButton*>("aboutTutorialBox")->click();
        QCOMPARE(m_links.urls, QList<QUrl> { QUrl(ExternalLinks::tutorialVideoAddress()) });
    }

private:
    RecordingSystemOpener m_links;
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstAboutView)
#include "tst_about_view.moc"
