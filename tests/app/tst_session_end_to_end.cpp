// The whole road of a new shop: sign up, sign in, the main frame under supervision, and the
// same user name taken over from a second client, which logs this one out.

#include "session_fixture.h"

#include "screens/home_screen.h"
#include "screens/log_in_screen.h"
#include "screens/no_internet_screen.h"
#include "screens/ph_sign_screen.h"
#include "ui/message_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

class TstSessionEndToEnd : public QObject
{
    Q_OBJECT
    TestEnv m_processEnv;

private slots:
    void signUpSignInAndTakeOver();
};

void TstSessionEndToEnd::signUpSignInAndTakeOver()
{
    SessionFixture f;
    SessionGuard::timing().pollMs = 1000;
    SessionGuard::installFrameHook();
    PhSignScreen::splashMs() = 0;
    LogInScreen::setPrivacyAccepted(false);

    QStackedWidget stack;
    Navigator navigator(&stack);
    navigator.addRoute("/signup", [] { return new PhSignScreen; });
    navigator.addRoute("/login", [] { return new LogInScreen; });
    navigator.addRoute("/home", [] { return new HomeScreen; });
    navigator.addRoute("/no-internet", [] { return new NoInternetScreen; });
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
    combo->setCurrentIndex(combo->findText("Pharmacy"));
    QTest::keyClicks(page->findChild<QLineEdit*>("businessNameField"), "Rahim Pharmacy");
    QTest::keyClicks(page->findChild<QLineEdit*>("emailField"), email);
    QTest::keyClicks(page->findChild<QLineEdit*>("passwordField"), password);
    page->findChild<QCheckBox*>("privacyCheckBox")->setChecked(true);
    QTest::mouseClick(page->findChild<QPushButton*>("signUpButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(navigator.topRouteName(), QStringLiteral("/login"), 5000);

    // Sign in as a staff user of the new shop.
    page = navigator.top();
    QTest::keyClicks(page->findChild<QLineEdit*>("emailField"), email);
    QTest::keyClicks(page->findChild<QLineEdit*>("passwordField"), password);
    QTest::keyClicks(page->findChild<QLineEdit*>("usernameField"), "Rahim");
    QTest::mouseClick(page->findChild<QCheckBox*>("privacyCheckBox"), Qt::LeftButton);
    QTest::mouseClick(page->findChild<QPushButton*>("loginButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(navigator.topRouteName(), QStringLiteral("/home"), 5000);
    const QString uid = f.server->userIdByEmail(email);
    QCOMPARE(LocalSession::loadNow()->value("username"), QStringLiteral("Rahim"));
    QTRY_VERIFY_WITH_TIMEOUT(SessionGuard::isSupervising(), 5000);
    QCOMPARE(SessionGuard::boundScreen(), navigator.top());
    QTest::qWait(1500); // a few checks pass: the session stays
    QCOMPARE(navigator.topRouteName(), QStringLiteral("/home"));

    // A second machine signs in as the same user name and takes the session over.
    SupabaseClient* other = f.client("second-machine");
    awaitOk(other->auth().signInWithPassword(email, password));
    const auto check = [&](bool force) {
        return SupabaseClient::asObject(awaitOk(other->invokeFunction("login_user_check",
                                                                      QJsonObject { { "uid", uid },
                                                                                    { "email", email },
                                                                                    { "device", "pc" },
                                                                                    { "username", "rahim" },
                                                                                    { "force", force } })));
    };
    QCOMPARE(check(false).value("status").toString(), QStringLiteral("confirm"));
    QCOMPARE(check(true).value("status").toString(), QStringLiteral("ok"));

    QTRY_COMPARE_WITH_TIMEOUT(navigator.topRouteName(), QStringLiteral("/login"), 5000);
    QCOMPARE(navigator.depth(), 1);
    QVERIFY(!LocalSession::loadNow());
    QVERIFY(!f.main->auth().currentSession());
    QVERIFY(!SessionGuard::isSupervising());
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<MessageDialog*>(w) || !w->isVisible()); // the guard shows no dialog
}

QTEST_MAIN(TstSessionEndToEnd)
#include "tst_session_end_to_end.moc"
