// Accounts end to end on the demo shop: the owner adds a branch account and switches to it under a new user name,
// meets the account without owner, assigns themself as its first owner and reaches the sales page; switches back
// to the demo account and, on the profile page, deletes all of its business records, after which the server's
// lists are empty while the memo counter keeps its number. CTest runs it offscreen; scripts/e2e-accounts.sh runs
// it on a real X display (Xvfb) and keeps screenshots of the sign-in overlay and the profile page at 1000x800 and
// at the narrowest window, 420x800.

#include "session_fixture.h"

#include "common/sqlite_db.h"
#include "db/memo_db.h"
#include "services/user_manage_service.h"
#include "ui/common/message_dialog.h"
#include "utils/access_guard.h"
#include "utils/session_guard.h"
#include "views/settings/profile_view.h"
#include "views/settings/user_manage_screen.h"
#include "views/widgets/assign_owner_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

MessageDialog* shownQuestion(const QString& title)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        for (auto* d : top->findChildren<MessageDialog*>())
            if (d->isVisible() && d->title() == title)
                return d;
    return nullptr;
}

void press(const QString& title, bool yes = true)
{
    QTRY_VERIFY(shownQuestion(title));
    QTest::mouseClick(shownQuestion(title)->findChild<QPushButton*>(yes ? "dialogConfirmButton" : "dialogCancelButton"),
                      Qt::LeftButton);
}

QWidget* visibleDialog(const QString& name)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == name && top->isVisible())
            return top;
        for (auto* d : top->findChildren<QDialog*>(name))
            if (d->isVisible())
                return d;
    }
    return nullptr;
}

} // namespace

class TstAccountsEndToEnd : public QObject
{
    Q_OBJECT
    TestEnv m_processEnv;

private slots:
    void switchAssignSwitchBackAndDeleteAll();

private:
    static void shoot(QWidget& window, const QString& name)
    {
        const QString folder = qEnvironmentVariable("CORVANTA_ACCOUNTS_SCREENSHOTS");
        if (folder.isEmpty())
            return;
        for (const QSize size : { QSize(1000, 800), QSize(420, 800) }) {
            window.resize(size);
            QTest::qWait(150);
            QVERIFY(window.grab().save(QStringLiteral("%1/accounts-%2-%3.png").arg(folder, name).arg(size.width())));
        }
        window.resize(1000, 800);
    }
    static void switchTo(UserManageScreen& screen, const QString& uid, const QString& user, const QString& password)
    {
        auto* dropdown = screen.findChild<QComboBox*>("accountDropdown");
        const int index = dropdown->findData(uid);
        QVERIFY(index >= 0);
        dropdown->setCurrentIndex(index);
        emit dropdown->activated(index);
        QTRY_VERIFY(screen.isAccountLoginShown());
        screen.findChild<QLineEdit*>("accountLoginUsername")->setText(user);
        screen.findChild<QLineEdit*>("accountLoginPassword")->setText(password);
    }
};

void TstAccountsEndToEnd::switchAssignSwitchBackAndDeleteAll()
{
    SessionFixture f;
    f.signInMain("OWNER");
    MemoDB::close();
    MemoDB::database().run("DELETE FROM memo_draft");
    QString status;
    bool home = false;
    AccessGuard::Actions actions;
    actions.gotoAccountStatus = [&](const QString& s) { status = s; };
    actions.gotoHome = [&] { home = true; };
    f.access.setActions(actions);
    // As the program wires it: each start of the session supervision starts the access check.
    f.sessionGuard.setAccessCheck(&f.access);

    // A memo number is in use before anything is deleted.
    awaitOk(f.main->rpc("increment_memo_counter", QJsonObject { { "p_owner_uid", f.shop.uid } }));
    const double lastMemo
        = awaitOk(f.main->rpc("increment_memo_counter", QJsonObject { { "p_owner_uid", f.shop.uid } })).toDouble();

    // The owner adds a branch.
    const QJsonObject added = awaitOk(UserManageService::addClientAccount(
        f.main, "Pharmacy", f.shop.uid, "uttara@corvanta.local", "uttara-pass", "Corvanta Uttara"));
    QCOMPARE(added.value("status").toString(), QString("ok"));
    const QString branch = added.value("account_uid").toString();

    QWidget window;
    window.setObjectName("accountsWindow");
    window.setStyleSheet("QWidget#accountsWindow { background: #f2f5f7; }");
    auto* layout = new QVBoxLayout(&window);
    auto* screen = new UserManageScreen(f.main, f.prefs, false, false, &f.sessionGuard, &f.access);
    layout->addWidget(screen);
    window.resize(1000, 800);
    window.show();
    QTRY_COMPARE(screen->accounts().size(), 3);

    // Switch to it under a new user name.
    switchTo(*screen, branch, "Kiosk", "uttara-pass");
    shoot(window, "overlay");
    QTest::mouseClick(screen->findChild<QPushButton*>("accountLoginSignInButton"), Qt::LeftButton);
    QTRY_COMPARE(LocalSession::loadNow(f.prefs)->value("uid"), branch);
    QCOMPARE(LocalSession::loadNow(f.prefs)->value("username"), QString("Kiosk"));
    QTRY_VERIFY(!screen->isAccountLoginShown());
    QTRY_COMPARE(screen->currentAccountId(), branch);
    // The account has no owner yet: the access check says so.
    QTRY_COMPARE(status, QString("no_owner"));

    // The first-owner screen: Kiosk assigns themself.
    auto* firstOwner = new UserManageScreen(f.main, f.prefs, true, true, &f.sessionGuard, &f.access);
    layout->addWidget(firstOwner);
    QTRY_COMPARE(firstOwner->users().size(), 1);
    firstOwner->findChild<QPushButton*>("assignUserButton")->click();
    QTRY_VERIFY(visibleDialog("assignOwnerDialog"));
    QTest::mouseClick(visibleDialog("assignOwnerDialog")->findChild<QPushButton*>("assignOwnerAssignButton"),
                      Qt::LeftButton);
    press("Assign Yourself as Owner");
    QTRY_VERIFY(home);
    QCOMPARE(f.server->rows("control_logusers", { { "uid", branch }, { "username", "Kiosk" } })
                 .first()
                 .toObject()
                 .value("role")
                 .toString(),
             QString("owner"));
    delete firstOwner;

    // Back to the demo account.
    switchTo(*screen, f.shop.uid, "OWNER", f.shop.password);
    QTest::mouseClick(screen->findChild<QPushButton*>("accountLoginSignInButton"), Qt::LeftButton);
    // OWNER is still signed in to the demo account from before: the switch offers to take the name over.
    QTRY_VERIFY(shownQuestion("Confirm Login") || LocalSession::loadNow(f.prefs)->value("uid") == f.shop.uid);
    if (shownQuestion("Confirm Login"))
        press("Confirm Login");
    QTRY_COMPARE(LocalSession::loadNow(f.prefs)->value("uid"), f.shop.uid);
    QTRY_COMPARE(screen->currentAccountId(), f.shop.uid);
    QVERIFY(!f.server->rows("customer_due", { { "uid", f.shop.uid } }).isEmpty()
            || !f.server->rows("all_client_data", { { "owner_uid", f.shop.uid } }).isEmpty());

    // The profile page deletes all of the demo account's records.
    delete screen;
    auto* profile = new ProfileView(f.main, f.prefs, &f.sessionGuard);
    layout->addWidget(profile);
    QTRY_VERIFY(profile->isOwner());
    QTRY_VERIFY(!profile->shopName().isEmpty());
    shoot(window, "profile");
    QSignalSpy finished(profile, &ProfileView::deleteAllFinished);
    QTest::mouseClick(profile->findChild<QPushButton*>("deleteAllButton"), Qt::LeftButton);
    press("Warning");
    QTRY_VERIFY(visibleDialog("deleteAllPasswordDialog"));
    QWidget* password = visibleDialog("deleteAllPasswordDialog");
    password->findChild<QLineEdit*>("deleteAllPasswordField")->setText(f.shop.password);
    QTest::mouseClick(password->findChild<QPushButton*>("deleteAllPasswordOk"), Qt::LeftButton);
    press("Final Confirm");
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), true);

    for (const auto& [table, column] : QList<QPair<QString, QString>> { { "customer_due", "uid" },
                                                                        { "cash_outin", "uid" },
                                                                        { "cash_outin_history", "uid" },
                                                                        { "other_cost", "uid" },
                                                                        { "all_client_data", "owner_uid" },
                                                                        { "daily_other_record", "owner_uid" },
                                                                        { "month_other_record", "owner_uid" },
                                                                        { "year_other_record", "owner_uid" },
                                                                        { "sell_history", "woner_uid" } })
        QVERIFY2(f.server->rows(table, { { column, f.shop.uid } }).isEmpty(), qPrintable(table));
    const QJsonArray totals = f.server->rows("total_other_record", { { "owner_uid", f.shop.uid } });
    QCOMPARE(totals.size(), 1);
    QCOMPARE(totals.first().toObject().value("cnta").toDouble(), lastMemo);
    // The branch keeps its own records and its owner.
    QCOMPARE(f.server->rows("control_logusers", { { "uid", branch } }).size(), 1);
    f.access.stop();
    f.access.resetActions();
    f.sessionGuard.setAccessCheck(nullptr);
}

#include "test_main.h"
CORVANTA_TEST_MAIN(TstAccountsEndToEnd)
#include "tst_accounts_end_to_end.moc"
