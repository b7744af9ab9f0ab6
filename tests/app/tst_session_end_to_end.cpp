// The whole road of a new shop: sign up, sign in, the main frame under supervision, and the
// same user name taken over from a second client, which logs this one out.

#include "session_fixture.h"

#include "app_context.h"
#include "app_services.h"
#include "fake_scanner_bridge.h"
#include "layout/app_shell.h"
#include "screens/account_status_screen.h"

#include "layout/home_screen.h"
#include "screens/log_in_screen.h"
#include "screens/no_internet_screen.h"
#include "screens/ph_sign_screen.h"
#include "ui/common/message_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// The three cases each build their own fixture, context and navigator and share only the process
// environment held here; each points the process-wide route navigator at its own stack, and the
// later two set it back to null at their end.
class TstSessionEndToEnd : public QObject
{
    Q_OBJECT
    TestEnv m_processEnv;

private slots:
    void signUpSignInAndTakeOver();
    void deactivatedUserSeesAccountInactive();
    void signInAfterACleanSignOutAsksNothing();
};

void TstSessionEndToEnd::signUpSignInAndTakeOver()
{
    SessionFixture f;
    FakeScannerBridge bridge;
    AppContext context({ .client = f.main, .preferences = &f.prefs, .scannerBridge = &bridge });
    context.sessionGuard()->timing().pollMs = 1000;
    // The sign-up screen's splash time is set to zero before its route is pushed.
    PhSignScreen::splashMs() = 0;
    // Acceptance is off here, so the sign-in below ticks its privacy box by a click; the later
    // cases turn it on and tick nothing.
    LogInScreen::setPrivacyAccepted(false);

    QStackedWidget stack;
    Navigator navigator(&stack);
    navigator.addRoute("/signup", [&f] { return new PhSignScreen(f.main); });
    navigator.addRoute("/login", [&f] { return new LogInScreen(f.main, &f.prefs); });
    navigator.addRoute("/home", [&context] { return new HomeScreen(context); });
    navigator.addRoute("/no-internet", [&f, &context] { return new NoInternetScreen(f.main, context.sessionGuard()); });
    // The instance is set before the first push, since the navigator is reached through it
    // process-wide.
    RouteNavigator::setInstance(&navigator);
    stack.resize(1000, 800);
    stack.show();
    navigator.pushNamed("/signup");
    QVERIFY(QTest::qWaitForWindowExposed(&stack));

    // Sign up a new shop.
    QWidget* page = navigator.top();
    const QString email = QStringLiteral("rahim@shop.example");
    const QString password = QStringLiteral("rahim-pass-1");
    auto* combo = page->findChild<QComboBox*>("categoryCombo");
    // The category is picked by its shown text; findText gives -1 if "Pharmacy" is missing, and
    // that index clears the selection rather than failing here.
    combo->setCurrentIndex(combo->findText("Pharmacy"));
    QTest::keyClicks(page->findChild<QLineEdit*>("businessNameField"), "Rahim Pharmacy");
    QTest::keyClicks(page->findChild<QLineEdit*>("emailField"), email);
    QTest::keyClicks(page->findChild<QLineEdit*>("passwordField"), password);
    page->findChild<QCheckBox*>("privacyCheckBox")->setChecked(true);
    QTest::mouseClick(page->findChild<QPushButton*>("signUpButton"), Qt::LeftButton);
    // Sign-up counts as done only when the navigator reaches the login route within five seconds;
    // the QTRY macro keeps the event loop running while it waits, so the server's replies arrive.
    QTRY_COMPARE_WITH_TIMEOUT(navigator.topRouteName(), QStringLiteral("/login"), 5000);

    // Sign in as a staff user of the new shop.
    page = navigator.top();
    QTest::keyClicks(page->findChild<QLineEdit*>("emailField"), email);
    QTest::keyClicks(page->findChild<QLineEdit*>("passwordField"), password);
    QTest::keyClicks(page->findChild<QLineEdit*>("usernameField"), "Rahim");
    QTest::mouseClick(page->findChild<QCheckBox*>("privacyCheckBox"), Qt::LeftButton);
    QTest::mouseClick(page->findChild<QPushButton*>("loginButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(navigator.topRouteName(), QStringLiteral("/home"), 5000);
    // The user id for the email is read now and passed as uid to the take-over function below.
    const QString uid = f.server->userIdByEmail(email);
    // The stored session keeps the user name as typed, "Rahim"; the take-over below sends it as
    // "rahim" and still counts as the same user.
    QCOMPARE(LocalSession::loadNow(f.prefs)->value("username"), QStringLiteral("Rahim"));
    QTRY_VERIFY_WITH_TIMEOUT(context.sessionGuard()->isSupervising(), 5000);
    QCOMPARE(context.sessionGuard()->boundScreen(), navigator.top());
    // A few checks pass (the first has been answered once the second arrives): the session stays.
    const int checksBefore = f.calls("check_login_session");
    // With a 1000 ms poll, two further checks take about two seconds, well inside the five-second
    // limit.
    QTRY_VERIFY_WITH_TIMEOUT(f.calls("check_login_session") >= checksBefore + 2, 5000);
    QCOMPARE(navigator.topRouteName(), QStringLiteral("/home"));

    // A second machine signs in as the same user name and takes the session over.
    SupabaseClient* other = f.client("second-machine");
    // A separate client named "second-machine" signs in with the same email and password as the
    // first.
    awaitOk(other->auth().signInWithPassword(email, password));
    // check calls the server's login_user_check function as the second client; force false only
    // asks, force true takes the session over.
    const auto check = [&](bool force) {
        return SupabaseClient::asObject(awaitOk(other->invokeFunction("login_user_check",
                                                                      QJsonObject { { "uid", uid },
                                                                                    { "email", email },
                                                                                    { "device", "pc" },
                                                                                    { "username", "rahim" },
                                                                                    { "force", force } })));
    };
    // Without force the server answers "confirm" because the name is in use; with force it answers
    // "ok", and the first client has to notice this on its own.
    QCOMPARE(check(false).value("status").toString(), QStringLiteral("confirm"));
    QCOMPARE(check(true).value("status").toString(), QStringLiteral("ok"));

    // Within five seconds, several one-second polls, the first client is back at login as the only
    // route (depth 1), with no stored or client session left and supervision stopped.
    QTRY_COMPARE_WITH_TIMEOUT(navigator.topRouteName(), QStringLiteral("/login"), 5000);
    QCOMPARE(navigator.depth(), 1);
    QVERIFY(!LocalSession::loadNow(f.prefs));
    QVERIFY(!f.main->auth().currentSession());
    QVERIFY(!context.sessionGuard()->isSupervising());
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<MessageDialog*>(w) || !w->isVisible()); // the guard shows no dialog
}

// The owner deactivates a signed-in user: the session stays and the account-status page tells the user why; a
// new sign-in of that user is refused with the reason.
void TstSessionEndToEnd::deactivatedUserSeesAccountInactive()
{
    SessionFixture f;
    installAppServices();
    FakeScannerBridge bridge;
    AppContext context({ .client = f.main, .preferences = &f.prefs, .scannerBridge = &bridge });
    // A 500 ms poll lets the deactivation below be seen and two more checks pass well within five
    // seconds.
    context.sessionGuard()->timing().pollMs = 500;
    LogInScreen::setPrivacyAccepted(true);
    // The main client is signed in as USER3 before any screen exists, so the navigator starts
    // straight at home with no login page.
    f.signInMain(QStringLiteral("USER3"));

    QStackedWidget stack;
    Navigator navigator(&stack);
    navigator.addRoute("/login", [&f] { return new LogInScreen(f.main, &f.prefs); });
    navigator.addRoute("/home", [&context] { return new HomeScreen(context); });
    navigator.addRoute("/no-internet", [&f, &context] { return new NoInternetScreen(f.main, context.sessionGuard()); });
    RouteNavigator::setInstance(&navigator);
    stack.resize(1000, 800);
    stack.show();
    navigator.pushNamed("/home");
    QTRY_VERIFY_WITH_TIMEOUT(context.sessionGuard()->isSupervising(), 5000);
    QVERIFY(AppShell::current());

    // Deactivation is made only in the server's table, matched by shop uid and user name; the
    // client learns of it through its own checks.
    f.server->updateRows("control_logusers", { { "uid", f.shop.uid }, { "username", "USER3" } },
                         { { "active", false } });
    // AppShell::current() may be null while pages change, so the condition reads an empty word
    // then instead of dereferencing null.
    QTRY_COMPARE_WITH_TIMEOUT(AppShell::current() ? AppShell::current()->statusWord() : QString(),
                              QStringLiteral("inactive"), 5000);
    // qobject_cast gives null if the shell's page is not the account-status screen, and the next
    // check catches that.
    auto* page = qobject_cast<AccountStatusScreen*>(AppShell::current()->currentPageWidget());
    QVERIFY(page);
    QCOMPARE(page->findChild<QLabel*>("accountStatusTitle")->text(), QStringLiteral("Account Inactive"));

    // Later session checks keep the user signed in on that page.
    const int checks = f.calls("check_login_session");
    QTRY_VERIFY_WITH_TIMEOUT(f.calls("check_login_session") >= checks + 2, 5000);
    QCOMPARE(navigator.topRouteName(), QStringLiteral("/home"));
    // The stored session is still there: an inactive account is not signed out by the checks.
    QVERIFY(LocalSession::loadNow(f.prefs));
    QCOMPARE(AppShell::current()->currentPage(), AppPage::accountStatus);

    // "Log Out", then sign in again as the same user name: refused with the reason.
    QTest::mouseClick(page->findChild<QPushButton*>("logOutButton"), Qt::LeftButton);
    // Log Out leads back to login, and the fields are typed afresh on that new page.
    QTRY_COMPARE_WITH_TIMEOUT(navigator.topRouteName(), QStringLiteral("/login"), 5000);
    QWidget* login = navigator.top();
    QTest::keyClicks(login->findChild<QLineEdit*>("emailField"), f.shop.email);
    QTest::keyClicks(login->findChild<QLineEdit*>("passwordField"), f.shop.password);
    QTest::keyClicks(login->findChild<QLineEdit*>("usernameField"), "USER3");
    QTest::mouseClick(login->findChild<QPushButton*>("loginButton"), Qt::LeftButton);
    MessageDialog* refused = nullptr;
    // The lambda scans every top-level widget for a visible MessageDialog and returns it or null,
    // so the wait loops until the refusal shows and leaves it in refused.
    QTRY_VERIFY_WITH_TIMEOUT((refused =
                                  [] {
                                      for (QWidget* w : QApplication::topLevelWidgets())
                                          if (auto* d = qobject_cast<MessageDialog*>(w); d && d->isVisible())
                                              return d;
                                      return static_cast<MessageDialog*>(nullptr);
                                  }()),
                             5000);
    QCOMPARE(refused->title(), QStringLiteral("Access Denied"));
    QCOMPARE(refused->message(), QStringLiteral("This user has been deactivated"));
    // Rejecting closes the dialog; the route stays at login and nothing is stored locally, so the
    // refusal left no session behind.
    refused->reject();
    QCOMPARE(navigator.topRouteName(), QStringLiteral("/login"));
    QVERIFY(!LocalSession::loadNow(f.prefs));
    RouteNavigator::setInstance(nullptr);
}

// A user signs out cleanly and signs in again with the same user name: straight into the main frame, with no
// question about taking over a session.
void TstSessionEndToEnd::signInAfterACleanSignOutAsksNothing()
{
    SessionFixture f;
    LogInScreen::setPrivacyAccepted(true);
    f.signInMain(QStringLiteral("USER2"));
    // The server session and the locally stored one are both cleared, so the sign-in below starts
    // with no leftover session on either side.
    awaitOk(f.main->auth().signOut()); // as the profile page's and the account-status page's "Log Out" do
    LocalSession::clearNow(f.prefs);

    QStackedWidget stack;
    Navigator navigator(&stack);
    navigator.addRoute("/login", [&f] { return new LogInScreen(f.main, &f.prefs); });
    // Home is a plain widget named after its route; this case builds no context, so nothing
    // supervises the session after sign-in.
    navigator.addRoute("/home", [] {
        auto* page = new QWidget;
        page->setObjectName("/home");
        return page;
    });
    RouteNavigator::setInstance(&navigator);
    stack.resize(1000, 800);
    stack.show();
    navigator.pushNamed("/login");
    QWidget* login = navigator.top();
    QTest::keyClicks(login->findChild<QLineEdit*>("emailField"), f.shop.email);
    QTest::keyClicks(login->findChild<QLineEdit*>("passwordField"), f.shop.password);
    QTest::keyClicks(login->findChild<QLineEdit*>("usernameField"), "USER2");
    QTest::mouseClick(login->findChild<QPushButton*>("loginButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(navigator.topRouteName(), QStringLiteral("/home"), 5000);
    // After sign-in the stored session names USER2.
    QCOMPARE(LocalSession::loadNow(f.prefs)->value("username"), QStringLiteral("USER2"));
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<MessageDialog*>(w) || !w->isVisible()); // no take-over question was asked
    RouteNavigator::setInstance(nullptr);
}

#include "test_main.h"
CORVANTA_TEST_MAIN(TstSessionEndToEnd)
#include "tst_session_end_to_end.moc"
