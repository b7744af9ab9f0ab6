/*
 * Qt Test cases that drive the profile settings page through its buttons and dialogs against a
 * session fixture, then check the stored session record, the backend's rows and the snack-bar
 * text. The helpers in the anonymous namespace find visible dialogs by title or object name and
 * press their buttons, so each case can walk the log-out and delete-all flows one step at a time.
 * The log-out cases check that confirming ends supervision, clears the record and routes to
 * sign-up, and that declining keeps the session. The delete-all cases check that the warning, the
 * password dialog and the final question come in that order, and that a backend failure, or a
 * password checked against another account's e-mail, leaves the data in place.
 */
#include "session_fixture.h"

#include "manual_timers.h"

#include "ui/common/message_dialog.h"
#include "ui/common/snack_bar.h"
#include "views/settings/profile_view.h"

#include <QLineEdit>

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

// Test object run by CORVANTA_TEST_MAIN; each private slot is one case. The TestEnv member lives
// as long as this object, so it spans every case.
class TstProfileView : public QObject
{
    Q_OBJECT
    TestEnv m_processEnv;

private slots:
    void logOutEndsSupervisionAndOpensSignUp();
    void logOutAnsweredNo();
    void ownerAndStaff_data();
    void ownerAndStaff();
    void shopNameFollowsTheAccountRecord();
    void deleteAllSteps();
    void deleteAllFailureIsShown();
    void passwordOfAnotherAccountDeletesNothing();
};

namespace {

// Returns the first visible MessageDialog with this title among all descendants of the parent's
// top-level window, or null. Searching from window() also finds dialogs parented elsewhere in that
// window, and skipping hidden dialogs means one that has closed no longer counts.
MessageDialog* question(QWidget* parent, const QString& title)
{
    for (auto* d : parent->window()->findChildren<MessageDialog*>())
        if (d->isVisible() && d->title() == title)
            return d;
    return nullptr;
}

// Waits until the titled question is shown, then clicks its confirm or cancel button by object
// name. The dialog is looked up again after the wait because it may not exist when the call
// starts.
void answer(QWidget* parent, const QString& title, bool yes)
{
    QTRY_VERIFY(question(parent, title));
    QTest::mouseClick(
        question(parent, title)->findChild<QPushButton*>(yes ? "dialogConfirmButton" : "dialogCancelButton"),
        Qt::LeftButton);
}

// Text of the snack bar SnackBar::shown finds on the widget, or an empty string when none is
// shown, so checks can compare plain strings.
QString snack(QWidget* page)
{
    SnackBar* bar = SnackBar::shown(page);
    return bar ? bar->text() : QString();
}

// Label text only while the label is visible relative to the view, else an empty string. A hidden
// label therefore compares equal to QString(), as the mail line does for a staff user.
QString line(ProfileView& view, const char* name)
{
    auto* label = view.findChild<QLabel*>(name);
    return label && label->isVisibleTo(&view) ? label->text() : QString();
}

// The visible delete-all password dialog anywhere in the window, or null once it has closed.
// Checks use this to see whether it stayed open after a refusal or closed after a success.
QDialog* passwordDialog(QWidget* view)
{
    for (auto* d : view->window()->findChildren<QDialog*>("deleteAllPasswordDialog"))
        if (d->isVisible())
            return d;
    return nullptr;
}

// Waits for the password dialog, sets the field's text directly rather than typing it, and presses
// OK.
void submitPassword(QWidget* view, const QString& password)
{
    QTRY_VERIFY(passwordDialog(view));
    QDialog* d = passwordDialog(view);
    d->findChild<QLineEdit*>("deleteAllPasswordField")->setText(password);
    QTest::mouseClick(d->findChild<QPushButton*>("deleteAllPasswordOk"), Qt::LeftButton);
}

} // namespace

// Full log-out with supervision running: the page is built through a route so the test can watch
// the navigator move to sign-up.
void TstProfileView::logOutEndsSupervisionAndOpensSignUp()
{
    // Manual timers do not fire on their own, so the guard's polling runs only when the test
    // advances them.
    ManualTimers timers;
    SessionFixture f;
    // The timers must be set before start() so that any check the guard schedules goes through
    // them.
    f.sessionGuard.setTimers(&timers);
    SessionRoutes routes;
    routes.navigator.addRoute("/home", [&f] { return new ProfileView(f.main, f.prefs, &f.sessionGuard); });
    routes.navigator.pushNamed("/home");
    f.signInMain();
    // The record's secrets sit in a file only this user can read.
    QCOMPARE(QFile::permissions(f.prefs.filePath()) & (QFile::ReadOther | QFile::ReadGroup),
             QFileDevice::Permissions());
    // Blocks until supervision has started for the page at the top of the navigator.
    QCoro::waitFor(f.sessionGuard.start(routes.navigator.top()));
    QVERIFY(f.sessionGuard.isSupervising());
    // Clearing the log makes the check count at the end cover only what happens after the log-out.
    f.server->clearCallLog();

    auto* view = routes.navigator.top();
    // The logout click is made only after the page has finished loading.
    QTRY_VERIFY(!static_cast<ProfileView*>(view)->isLoading());
    QTest::mouseClick(view->findChild<QPushButton*>("logoutButton"), Qt::LeftButton);
    QTRY_VERIFY(question(view, "Confirm Logout"));
    QCOMPARE(question(view, "Confirm Logout")->message(), QString("Are you sure you want to log out?"));
    QCOMPARE(question(view, "Confirm Logout")->findChild<QPushButton*>("dialogConfirmButton")->text(), QString("Yes"));
    answer(view, "Confirm Logout", true);
    QTRY_COMPARE(routes.top(), QStringLiteral("/signup"));
    // A depth of 1 shows that sign-up replaced the stack instead of being pushed on top of /home.
    QCOMPARE(routes.navigator.depth(), 1);
    // After the log-out there is no stored record, no backend session, no supervision and no
    // joined channel.
    QVERIFY(!LocalSession::loadNow(f.prefs));
    QVERIFY(!f.main->auth().currentSession());
    QVERIFY(!f.sessionGuard.isSupervising());
    QVERIFY(f.main->channels().isEmpty());
    // No check runs after the log-out: nothing is left to start one.
    QCOMPARE(timers.pending(), 0);
    // Advancing four poll periods would have run any check still scheduled, so a count of zero
    // means none was left.
    timers.advance(4 * f.sessionGuard.timing().pollMs);
    QCOMPARE(f.calls("check_login_session"), 0);
    QCOMPARE(routes.top(), QStringLiteral("/signup"));
}

// Declining the question keeps everything. This view is built without a session guard.
void TstProfileView::logOutAnsweredNo()
{
    SessionFixture f;
    f.signInMain("OWNER");
    ProfileView view(f.main, f.prefs);
    view.show();
    QTRY_VERIFY(!view.isLoading());
    QTest::mouseClick(view.findChild<QPushButton*>("logoutButton"), Qt::LeftButton);
    answer(&view, "Confirm Logout", false);
    QTest::qWait(50); // a log-out would have begun at once: none did
    // Both the stored record and the backend session remain.
    QVERIFY(LocalSession::loadNow(f.prefs));
    QVERIFY(f.main->auth().currentSession());
}

// Pairs a user with the role stored for it. " Owner " must still count as owner, so role matching
// ignores surrounding blanks and case, while "cashier" is staff.
void TstProfileView::ownerAndStaff_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("storedRole");
    QTest::addColumn<bool>("owner");
    QTest::newRow("owner with blanks and capitals") << "OWNER"
                                                    << " Owner " << true;
    QTest::newRow("staff user") << "USER2"
                                << "cashier" << false;
}

// The role is written into the user's control_logusers row before sign-in, so the page reads the
// scripted role.
void TstProfileView::ownerAndStaff()
{
    QFETCH(QString, user);
    QFETCH(QString, storedRole);
    QFETCH(bool, owner);
    SessionFixture f;
    f.server->updateRows("control_logusers", { { "uid", f.shop.uid }, { "username", user } },
                         { { "role", storedRole } });
    f.signInMain(user);
    ProfileView view(f.main, f.prefs);
    view.show();
    QTRY_VERIFY(!view.isLoading());
    QTRY_COMPARE(view.isOwner(), owner);
    QTRY_VERIFY(!view.shopName().isEmpty());
    // Each label is a fixed prefix followed by the value. The mail line and the delete-all button
    // are shown only to the owner, while logout is shown to both.
    QCOMPARE(line(view, "profileShopName"), "Shop/Branch: " + view.shopName());
    QCOMPARE(line(view, "profileUserName"), "Username: " + LocalSession::loadNow(f.prefs)->value("username"));
    QCOMPARE(line(view, "profileMail"), owner ? "Gmail: " + f.shop.email : QString());
    QCOMPARE(view.findChild<QPushButton*>("deleteAllButton")->isVisibleTo(&view), owner);
    QVERIFY(view.findChild<QPushButton*>("logoutButton")->isVisibleTo(&view));
}

// The shop label follows pplan.extra4 of the account's control_client row while the page stays
// open.
void TstProfileView::shopNameFollowsTheAccountRecord()
{
    SessionFixture f;
    f.signInMain("OWNER");
    ProfileView view(f.main, f.prefs);
    view.show();
    QTRY_VERIFY(!view.shopName().isEmpty());
    // The page must have joined its channels first, or the row change could not reach it without a
    // reload.
    QTRY_VERIFY(SessionFixture::channelsJoined(f.main));
    f.server->updateRows("control_client", { { "uid", f.shop.uid } },
                         { { "pplan", QJsonObject { { "extra4", "Corvanta Uttara" } } } });
    QTRY_COMPARE(line(view, "profileShopName"), QString("Shop/Branch: Corvanta Uttara"));
}

// Walks the three steps of delete-all (warning, password, final question) and checks that only the
// account's data rows go.
void TstProfileView::deleteAllSteps()
{
    SessionFixture f;
    f.signInMain("OWNER");
    // The data must exist beforehand, or its absence at the end would prove nothing.
    QVERIFY(!f.server->rows("all_client_data", { { "owner_uid", f.shop.uid } }).isEmpty());
    ProfileView view(f.main, f.prefs);
    view.show();
    QTRY_VERIFY(view.isOwner());
    QTest::mouseClick(view.findChild<QPushButton*>("deleteAllButton"), Qt::LeftButton);
    QTRY_VERIFY(question(&view, "Warning"));
    QCOMPARE(question(&view, "Warning")->message(),
             QString("You are going to delete all data and cannot get it back.\n\nIf you are sure, click Next."));
    answer(&view, "Warning", true);

    // The refusals show in the open dialog, not on the page under its shade.
    submitPassword(&view, "   ");
    // Three blanks are refused as an empty password with no waiting, and the dialog stays open for
    // another try.
    QCOMPARE(snack(passwordDialog(&view)), QString("Password required"));
    QVERIFY(passwordDialog(&view));
    submitPassword(&view, "not-the-password");
    // A wrong password is checked before it is refused, so this comparison has to wait.
    QTRY_COMPARE(snack(passwordDialog(&view)), QString("Wrong password"));
    QDialog* dialog = passwordDialog(&view);
    QVERIFY(dialog);
    // The snack bar lies wholly inside the dialog's own rectangle.
    QVERIFY(dialog->rect().contains(QRect(SnackBar::shown(dialog)->pos(), SnackBar::shown(dialog)->size())));
    QVERIFY(snack(&view).isEmpty());
    // Enter in the field confirms, as the OK button does; a blank typed at the end is not part of the password.
    auto* field = dialog->findChild<QLineEdit*>("deleteAllPasswordField");
    field->setText(f.shop.password + " ");
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_VERIFY(question(&view, "Final Confirm"));
    // The password dialog has closed by the time the final question shows.
    QVERIFY(!passwordDialog(&view));
    QCOMPARE(question(&view, "Final Confirm")->message(),
             QString("Are you sure you want to permanently delete all data?"));
    QCOMPARE(question(&view, "Final Confirm")->findChild<QPushButton*>("dialogConfirmButton")->text(),
             QString("Yes, Delete"));
    // The spy is connected before the final answer so that it catches the single deleteAllFinished
    // emission.
    QSignalSpy finished(&view, &ProfileView::deleteAllFinished);
    answer(&view, "Final Confirm", true);
    QTRY_COMPARE(finished.size(), 1);
    // The signal's first argument is true on success.
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(snack(&view), QString("All data deleted successfully"));
    // The account's all_client_data rows are gone, but its client_payment_method rows stay.
    QVERIFY(f.server->rows("all_client_data", { { "owner_uid", f.shop.uid } }).isEmpty());
    QVERIFY(!f.server->rows("client_payment_method", { { "uid", f.shop.uid } }).isEmpty());
    QCOMPARE(f.main->auth().currentUserId(), f.shop.uid); // still signed in, on the page
}

// The backend's delete function fails with status 500, so the page reports the failure and keeps
// the data.
void TstProfileView::deleteAllFailureIsShown()
{
    SessionFixture f;
    f.signInMain("OWNER");
    f.server->injectError("delete_all_account_data", "store is busy", 500);
    ProfileView view(f.main, f.prefs);
    view.show();
    QTRY_VERIFY(view.isOwner());
    QSignalSpy finished(&view, &ProfileView::deleteAllFinished);
    // Calls the delete directly, without going through the dialogs.
    view.deleteAllDataUnderUid();
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), false);
    // The shown message is "Delete failed: " followed by the backend's error text.
    QCOMPARE(snack(&view), QString("Delete failed: store is busy"));
    QVERIFY(!f.server->rows("all_client_data", { { "owner_uid", f.shop.uid } }).isEmpty());
}

// The record names another account's e-mail (with the same password): the check signs in there, so nothing may
// be deleted for this page's account.
void TstProfileView::passwordOfAnotherAccountDeletesNothing()
{
    SessionFixture f;
    const QJsonObject me = f.signInMain("OWNER");
    // Rewrites the record with the shop's uid but the branch's e-mail, which is where the password
    // check signs in.
    LocalSession::saveNow(f.prefs, f.shop.uid, me.value("user_key").toString(), me.value("username").toString(),
                          "branch." + f.shop.email, me.value("session").toString());
    ProfileView view(f.main, f.prefs);
    view.show();
    QTRY_VERIFY(view.isOwner());
    QSignalSpy finished(&view, &ProfileView::deleteAllFinished);
    QTest::mouseClick(view.findChild<QPushButton*>("deleteAllButton"), Qt::LeftButton);
    answer(&view, "Warning", true);
    submitPassword(&view, f.shop.password);
    // The password dialog closes even though the check refuses.
    QTRY_VERIFY(!passwordDialog(&view));
    // The refusal is the check's last word: no final question follows it.
    QCOMPARE(snack(&view), QString("This password is not for the signed-in account. Nothing was deleted."));
    QVERIFY(!question(&view, "Final Confirm"));
    // deleteAllFinished is never emitted: no delete is attempted, rather than one that fails.
    QCOMPARE(finished.size(), 0);
    QVERIFY(!f.server->rows("all_client_data", { { "owner_uid", f.shop.uid } }).isEmpty());
}

#include "test_main.h"
CORVANTA_TEST_MAIN(TstProfileView)
#include "tst_profile_view.moc"
