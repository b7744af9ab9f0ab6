/*
 * Checks the account-status page three ways. For each status string it checks the title, the start
 * of the message and which buttons show. Logging out must empty both the stored session record and
 * the client's session, and leave only the login route on the navigator. Assigning an owner opens
 * a password dialog that keeps a wrong password inside itself and, on the right one, moves the
 * shell to whole-window user management. Every test starts from a fresh session file made in init.
 */
#include "app_context.h"
#include "client_backend_fixture.h"
#include "fake_scanner_bridge.h"

#include "layout/app_shell.h"
#include "screens/account_status_screen.h"
#include "ui/navigator.h"
#include "ui/snack_message.h"
#include "utils/local_session.h"
#include "views/widgets/password_verify_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

namespace {

// Searches the top-level windows for the password dialog and returns the first visible one, or
// nullptr; the tests use the null result both to wait for the dialog and to prove it has closed.
PasswordVerifyDialog* openDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // A hidden dialog left over from earlier is skipped, so only one the user could see
        // counts.
        if (auto* d = qobject_cast<PasswordVerifyDialog*>(w); d && d->isVisible())
            return d;
    }
    return nullptr;
}

} // namespace

class TstAccountStatusScreen : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void textsAndButtons_data();
    void textsAndButtons();
    void logOutClearsRecordAndOpensLogin();
    void assignOwnerNeedsThePassword();

private:
    TestEnv m_env; // first: the process-wide preferences live in this folder
    std::unique_ptr<Preferences> m_prefs; // the screen's store of the local session record
};

// Runs before each test. Deleting the file first means the new Preferences starts empty, so no
// session record from the previous test reaches the screen.
void TstAccountStatusScreen::init()
{
    QFile::remove(m_env.path() + "/session.json");
    m_prefs = std::make_unique<Preferences>(m_env.path() + "/session.json");
}

// Only "no_owner" shows the assign button. Both an empty status and an unknown one such as
// "banned" fall back to the same "Access Restricted" texts.
void TstAccountStatusScreen::textsAndButtons_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("messageStart");
    QTest::addColumn<bool>("assign");
    QTest::newRow("no owner") << "no_owner"
                              << "No Owner Found"
                              << "No owner has been assigned to this account yet.\n\nBefore using this account, "
                                 "please assign an Owner.\n\nClick \"Assign Owner\" to continue."
                              << true;
    QTest::newRow("no role") << "no_role"
                             << "Role Required"
                             << "Your account has not been assigned a role yet.\n\n"
                             << false;
    QTest::newRow("inactive") << "inactive"
                              << "Account Inactive"
                              << "This user account has been deactivated by the account owner.\n\n"
                              << false;
    QTest::newRow("none") << ""
                          << "Access Restricted"
                          << "Unable to access this account." << false;
    QTest::newRow("other") << "banned"
                           << "Access Restricted"
                           << "Unable to access this account." << false;
}

void TstAccountStatusScreen::textsAndButtons()
{
    QFETCH(QString, status);
    QFETCH(QString, title);
    QFETCH(QString, messageStart);
    QFETCH(bool, assign);
    // The page is built with a status other than the row's (for example "inactive" for the
    // "no_owner" row). The checks then prove that setStatus replaces the texts and buttons set at
    // construction.
    AccountStatusScreen screen(nullptr, m_prefs.get(), status == "no_owner" ? "inactive" : "no_owner");
    screen.setStatus(status); // the frame reuses the page for a new status
    screen.show();
    QCOMPARE(screen.findChild<QLabel*>("accountStatusTitle")->text(), title);
    QVERIFY(screen.findChild<QLabel*>("accountStatusMessage")->text().startsWith(messageStart));
    QCOMPARE(screen.findChild<QPushButton*>("assignOwnerButton")->isVisible(), assign);
    // Refresh and assign are never shown together: refresh appears exactly when assign is hidden.
    QCOMPARE(screen.findChild<QPushButton*>("refreshButton")->isVisible(), !assign);
    QVERIFY(screen.findChild<QPushButton*>("logOutButton")->isVisible());
}

void TstAccountStatusScreen::logOutClearsRecordAndOpensLogin()
{
    ClientBackendFixture fx;
    SupabaseClient* client = fx.client();
    const QString uid = fx.signedIn(client);
    // Every key of the local session record gets a value, with uid set to the signed-in user's.
    // This way loadNow would find a record if log-out left it behind.
    for (const QString& key : LocalSession::keys())
        m_prefs->setString(key, key == "uid" ? uid : "x");

    QStackedWidget stack;
    Navigator navigator(&stack);
    // The login route builds a plain label, since only the route name is checked.
    navigator.addRoute("/login", [] { return new QLabel("login"); });
    // The global navigator is set only for this test and cleared at the end. Later tests then
    // cannot reach this stack-allocated navigator after it is destroyed.
    RouteNavigator::setInstance(&navigator);
    auto* screen = new AccountStatusScreen(client, m_prefs.get(), "inactive");
    navigator.push(screen, "/home");
    // A second page sits on top of the screen. A depth of 1 afterwards therefore shows the whole
    // stack was replaced by login, not just popped back.
    navigator.push(new QWidget);
    QTest::mouseClick(screen->findChild<QPushButton*>("logOutButton"), Qt::LeftButton);

    // Retried until it holds, because the route change can come after the click returns.
    QTRY_COMPARE(navigator.topRouteName(), QString("/login"));
    QCOMPARE(navigator.depth(), 1);
    QVERIFY(!LocalSession::loadNow(*m_prefs));
    QVERIFY(!client->auth().currentSession());
    RouteNavigator::setInstance(nullptr);
}

void TstAccountStatusScreen::assignOwnerNeedsThePassword()
{
    ClientBackendFixture fx;
    SupabaseClient* client = fx.client();
    // The same address is written to the store as usermail below; the dialog reads the signed-in
    // user from that store.
    const QString uid = fx.signedIn(client, "owner@example.com");
    // The password dialog checks on the frame's client and reads the signed-in user from the frame's store.
    Preferences& prefs = *m_prefs;
    for (const QString& key : LocalSession::keys())
        prefs.setString(key, "x");
    prefs.setString("uid", uid);
    prefs.setString("usermail", "owner@example.com");

    FakeScannerBridge bridge;
    AppContext context({ .client = client, .preferences = &prefs, .scannerBridge = &bridge });
    AppShell shell(context);
    shell.resize(1000, 800);
    shell.show();
    AppShell::gotoAccountStatus("no_owner");
    auto* screen = qobject_cast<AccountStatusScreen*>(shell.currentPageWidget());
    QVERIFY(screen);
    QTest::mouseClick(screen->findChild<QPushButton*>("assignOwnerButton"), Qt::LeftButton);
    QTRY_VERIFY(openDialog());
    PasswordVerifyDialog* dialog = openDialog();
    auto* field = dialog->findChild<QLineEdit*>("passwordField");
    QCOMPARE(field->echoMode(), QLineEdit::Password);
    // The eye button switches the field from hidden to plain text.
    QTest::mouseClick(dialog->findChild<QToolButton*>("passwordEyeButton"), Qt::LeftButton);
    QCOMPARE(field->echoMode(), QLineEdit::Normal);

    QTest::keyClicks(field, "wrong-pass");
    QTest::mouseClick(dialog->findChild<QPushButton*>("passwordVerifyButton"), Qt::LeftButton);
    QTRY_COMPARE(dialog->shownMessage(), QString("Wrong password."));
    // Shown inside the dialog, clear of its buttons.
    const QRect message = dialog->findChild<QLabel*>("passwordVerifyMessage")->geometry();
    QVERIFY(!message.intersects(dialog->findChild<QPushButton*>("passwordVerifyButton")->geometry()));
    QVERIFY(!message.intersects(dialog->findChild<QPushButton*>("passwordCancelButton")->geometry()));
    // After a wrong password the dialog is idle, still open, and the shell has not left the
    // account-status page.
    QVERIFY(!dialog->isBusy());
    QVERIFY(dialog->isVisible());
    QCOMPARE(shell.currentPage(), AppPage::accountStatus);

    field->clear();
    QTest::keyClicks(field, "secret-pass-1 "); // the trailing blank is not part of the password
    QTest::keyClick(field, Qt::Key_Return);
    // The long timeout allows for the password check and the page switch that follows a correct
    // password.
    QTRY_COMPARE_WITH_TIMEOUT(shell.currentPage(), AppPage::userManage, 20000);
    QVERIFY(shell.wholeWindowUserManage());
    QVERIFY(!openDialog());
}

#include "test_main.h"
CORVANTA_TEST_MAIN(TstAccountStatusScreen)
#include "tst_account_status_screen.moc"
