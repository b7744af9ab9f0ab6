/*
 * Checks that tapping Log out on the profile page, while the session guard polls the account, does
 * all of the following: ends supervision, removes the saved and the current session, empties the
 * channels, leaves only the sign-up route on the stack, and makes no session checks afterwards.
 */
#include "session_fixture.h"

#include "views/profile_view.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

class TstProfileView : public QObject
{
    Q_OBJECT
    TestEnv m_processEnv;

private slots:
    void logOutEndsSupervisionAndOpensSignUp();
};

void TstProfileView::logOutEndsSupervisionAndOpensSignUp()
{
    SessionFixture f;
    // A 100 ms poll means the 400 ms wait below spans several polls, each of which would call
    // check_login_session if the guard were still running.
    SessionGuard::timing().pollMs = 100;
    SessionRoutes routes;
    routes.navigator.addRoute("/home", [] { return new ProfileView; });
    routes.navigator.pushNamed("/home");
    f.signInMain();
    // The record's secrets sit in a file only this user can read.
    QCOMPARE(QFile::permissions(Preferences::instance().filePath()) & (QFile::ReadOther | QFile::ReadGroup),
             QFileDevice::Permissions());
    QCoro::waitFor(SessionGuard::start(routes.navigator.top()));
    QVERIFY(SessionGuard::isSupervising());
    // Earlier calls are cleared so the count at the end sees only calls made after the log-out.
    f.server->clearCallLog();

    auto* view = routes.navigator.top();
    QTest::mouseClick(view->findChild<QPushButton*>("logoutButton"), Qt::LeftButton);
    QTRY_COMPARE(routes.top(), QStringLiteral("/signup"));
    // Depth 1 means the home route was replaced, not kept beneath the sign-up page.
    QCOMPARE(routes.navigator.depth(), 1);
    QVERIFY(!LocalSession::loadNow());
    QVERIFY(!f.main->auth().currentSession());
    QVERIFY(!SessionGuard::isSupervising());
    QVERIFY(f.main->channels().isEmpty());
    QTest::qWait(400); // no check runs after the log-out
    QCOMPARE(f.calls("check_login_session"), 0);
    QCOMPARE(routes.top(), QStringLiteral("/signup"));
}

QTEST_MAIN(TstProfileView)
#include "tst_profile_view.moc"
