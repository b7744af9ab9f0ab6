// The first-owner dialog: its field check, the three confirmation wordings, the server's answers, and what the
// user-management screen does after an assignment.

#include "session_fixture.h"

#include "answer_watch.h"

#include "ui/common/message_dialog.h"
#include "ui/common/snack_bar.h"
#include "views/settings/user_manage_screen.h"
#include "views/widgets/assign_owner_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

namespace {

// Returns the first visible top-level AssignOwnerDialog, or null; needed where the dialog is
// opened by AssignOwnerDialog::show or by a screen's button, so the test holds no pointer to it.
AssignOwnerDialog* openDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<AssignOwnerDialog*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// The confirmation is looked for among the owner dialog's children, and a hidden one counts as
// absent, so null means no confirmation is on screen.
MessageDialog* confirmation(QWidget* dialog)
{
    for (auto* d : dialog->findChildren<MessageDialog*>())
        if (d->isVisible())
            return d;
    return nullptr;
}

// Returns an empty string when no snack bar is shown, so a row expecting "" matches a missing bar.
QString snack(QWidget* page)
{
    SnackBar* bar = SnackBar::shown(page);
    return bar ? bar->text() : QString();
}

// Answers only the assign_first_owner action with the given object and counts those calls through
// calls; every other manage_users action gets an ok listing with no owner and no users. The int
// behind calls must stay alive as long as the handler can run.
void answerAssign(LocalBackend& server, const QJsonObject& answer, int* calls)
{
    server.registerFunction("manage_users", [answer, calls](localbackend::CallContext&, const QJsonObject& args) {
        if (args.value("action").toString() != "assign_first_owner")
            return QJsonValue(QJsonObject { { "status", "ok" }, { "has_owner", false }, { "users", QJsonArray {} } });
        ++*calls;
        return QJsonValue(answer);
    });
}

} // namespace

class TstAssignOwnerDialog : public QObject
{
    Q_OBJECT
    TestEnv m_processEnv;

private slots:
    void fieldCheck_data();
    void fieldCheck();
    void confirmations_data();
    void confirmations();
    void answers_data();
    void answers();
    void afterwards_data();
    void afterwards();
};

// Blanks are trimmed before the length is counted: "   " is empty and " ab " has 2 characters, 3
// and 40 characters pass with an empty problem, and 41 is refused.
void TstAssignOwnerDialog::fieldCheck_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("problem");
    QTest::newRow("empty") << "   "
                           << "Enter username";
    QTest::newRow("2 characters") << " ab "
                                  << "Minimum 3 characters";
    QTest::newRow("3 characters") << "abc"
                                  << "";
    QTest::newRow("40 characters") << QString(40, 'a') << "";
    QTest::newRow("41 characters") << QString(41, 'a') << "Maximum 40 characters";
}

void TstAssignOwnerDialog::fieldCheck()
{
    QFETCH(QString, typed);
    QFETCH(QString, problem);
    // validate returns the problem text, empty for an accepted name; accepted rows stop here
    // because only a refusal has something to show in the dialog.
    QCOMPARE(AssignOwnerDialog::validate(typed), problem);
    if (problem.isEmpty())
        return;
    // A refused name never reaches the backend and shows under the field.
    SessionFixture f;
    f.signInMain("OWNER");
    AssignOwnerDialog dialog(f.main, f.prefs, QJsonObject { { "username", "USER2" } });
    // Qualified because the static AssignOwnerDialog::show used in answers hides QWidget::show.
    dialog.QWidget::show();
    dialog.findChild<QLineEdit*>("assignOwnerUsername")->setText(typed);
    // Cleared so the count below sees only calls caused by the click.
    f.server->clearCallLog();
    QTest::mouseClick(dialog.findChild<QPushButton*>("assignOwnerAssignButton"), Qt::LeftButton);
    QCOMPARE(dialog.findChild<QLabel*>("assignOwnerError")->text(), problem);
    QVERIFY(!dialog.isBusy());
    QVERIFY(!confirmation(&dialog));
    QCOMPARE(f.calls("manage_users"), 0);
}

// The wording follows two choices: whether the signed-in user is the row's user, and whether the
// trimmed typed name equals the row's trimmed username. Only the row for oneself with a new name
// carries the Warning sign, because it signs the user out.
void TstAssignOwnerDialog::confirmations_data()
{
    QTest::addColumn<QString>("signedIn");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::addColumn<MessageDialog::Sign>("sign");
    QTest::newRow("another user, new name")
        << "OWNER"
        << "Rina Das"
        << "Assign Another User as Owner"
        << "You are assigning another user as the account owner.\n\nNew Owner Username\nRina Das\n\nThe owner must "
           "sign in using this username.\n\nPlease remember this username before continuing."
        << MessageDialog::Sign::Information;
    QTest::newRow("another user, same name")
        << "OWNER"
        << "USER2"
        << "Assign Another User as Owner"
        << "You are assigning another user as the account owner.\n\nOwner Username\nUSER2\n\nThe owner must sign in "
           "using this username.\n\nPlease remember this username before continuing."
        << MessageDialog::Sign::Information;
    QTest::newRow("oneself, new name")
        << "USER2"
        << "Rina Das"
        << "Change Login Username"
        << QString::fromUtf8("You are assigning yourself as the account owner and changing the username currently "
                             "used on this device.\n\nCurrent Username\nUSER2\n\nNew Username\nRina Das\n\nAfter "
                             "assigning:\n\u2022 You will be signed out automatically.\n\u2022 Next time you must "
                             "sign in using the new username.\n\u2022 Please remember this username before "
                             "continuing.")
        << MessageDialog::Sign::Warning;
    QTest::newRow("oneself, same name (blanks around)")
        << "USER2"
        << " USER2 "
        << "Assign Yourself as Owner"
        << "You are assigning yourself as the account owner.\n\nOwner Username\nUSER2\n\nThis username will be "
           "required whenever the owner signs in.\n\nPlease remember this username before continuing."
        << MessageDialog::Sign::Information;
}

void TstAssignOwnerDialog::confirmations()
{
    QFETCH(QString, signedIn);
    QFETCH(QString, typed);
    QFETCH(QString, title);
    QFETCH(QString, message);
    QFETCH(MessageDialog::Sign, sign);
    SessionFixture f;
    f.signInMain(signedIn);
    int calls = 0;
    answerAssign(*f.server, { { "status", "ok" } }, &calls);
    // The row's " USER2 " has blanks, yet "USER2" typed counts as the same name and "USER2" signed
    // in counts as oneself, so both sides are trimmed before comparing.
    AssignOwnerDialog dialog(f.main, f.prefs, QJsonObject { { "username", " USER2 " } });
    dialog.QWidget::show();
    dialog.findChild<QLineEdit*>("assignOwnerUsername")->setText(typed);
    QTest::mouseClick(dialog.findChild<QPushButton*>("assignOwnerAssignButton"), Qt::LeftButton);
    // QTRY because the confirmation may appear only after events are processed.
    QTRY_VERIFY(confirmation(&dialog));
    QCOMPARE(confirmation(&dialog)->title(), title);
    QCOMPARE(confirmation(&dialog)->message(), message);
    QCOMPARE(confirmation(&dialog)->sign(), sign);
    auto* mark = confirmation(&dialog)->findChild<QLabel*>("dialogSign");
    // The sign must show as a visible label with a pixmap, and its accessible name tells screen
    // readers which sign it is.
    QVERIFY(mark && mark->isVisible() && !mark->pixmap().isNull());
    QCOMPARE(mark->accessibleName(), QString(sign == MessageDialog::Sign::Warning ? "Warning" : "Information"));
    // The dialog stays busy for as long as the confirmation is open.
    QVERIFY(dialog.isBusy());
    // "Cancel" returns to editing without a call.
    QTest::mouseClick(confirmation(&dialog)->findChild<QPushButton*>("dialogCancelButton"), Qt::LeftButton);
    QTRY_VERIFY(!dialog.isBusy());
    QCOMPARE(calls, 0);
    QVERIFY(dialog.isVisible());
}

void TstAssignOwnerDialog::answers_data()
{
    // Each row gives the handler's answer, the snack text expected on failure, and whether the
    // dialog closes with success.
    QTest::addColumn<QJsonValue>("answer"); // null: the call fails
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("closed");
    QTest::newRow("ok") << QJsonValue(QJsonObject { { "status", "ok" } }) << "" << true;
    QTest::newRow("refused with message")
        << QJsonValue(QJsonObject { { "status", "owner_exists" }, { "message", "This account already has an owner." } })
        << "This account already has an owner." << false;
    QTest::newRow("refused without message")
        << QJsonValue(QJsonObject { { "status", "error" } }) << "Assign failed." << false;
    // A refusal without a message falls back to "Assign failed.", while a failed call shows the
    // error's own text.
    QTest::newRow("error") << QJsonValue() << "server down" << false;
}

void TstAssignOwnerDialog::answers()
{
    QFETCH(QJsonValue, answer);
    QFETCH(QString, shown);
    QFETCH(bool, closed);
    SessionFixture f;
    f.signInMain("OWNER");
    int calls = 0;
    answerAssign(*f.server, answer.toObject(), &calls);
    // The empty object handed to the handler above is not what this row checks: the injected error
    // makes the call fail with "server down", which the dialog is expected to show.
    if (answer.isNull())
        f.server->injectError("manage_users", "server down");
    // The static show opens the dialog and returns a result that the test awaits with
    // QCoro::waitFor: true after an assignment, false after Cancel.
    auto result = AssignOwnerDialog::show(f.main, f.prefs, nullptr, QJsonObject { { "username", "USER2" } });
    QTRY_VERIFY(openDialog());
    AssignOwnerDialog* dialog = openDialog();
    // The double inner blank and the trailing blank are there to check normalisation: the name
    // sent is "Rina Das".
    dialog->findChild<QLineEdit*>("assignOwnerUsername")->setText("Rina  Das ");
    QTest::mouseClick(dialog->findChild<QPushButton*>("assignOwnerAssignButton"), Qt::LeftButton);
    QTRY_VERIFY(confirmation(dialog));
    QCOMPARE(confirmation(dialog)->findChild<QPushButton*>("dialogConfirmButton")->text(), QString("Assign"));
    // Cleared so that callLog().last() below is the assignment call.
    f.server->clearCallLog();
    QTest::mouseClick(confirmation(dialog)->findChild<QPushButton*>("dialogConfirmButton"), Qt::LeftButton);
    if (closed) {
        QCOMPARE(QCoro::waitFor(std::move(result)), true);
        QCOMPARE(calls, 1);
        // Both names go normalised, with the staff session of the signed-in user.
        const QJsonObject sent = f.server->callLog().last().args.toObject();
        QCOMPARE(sent.value("new_username").toString(), QString("Rina Das"));
        // old_username comes from the row passed to show, and uid ties the call to the signed-in
        // shop.
        QCOMPARE(sent.value("old_username").toString(), QString("USER2"));
        QCOMPARE(sent.value("uid").toString(), f.shop.uid);
        return;
    }
    // On any failure the dialog stays open and stops being busy, so the user can correct the name
    // or cancel.
    QTRY_VERIFY(!dialog->isBusy());
    QCOMPARE(snack(dialog), shown);
    QVERIFY(dialog->isVisible());
    QTest::mouseClick(dialog->findChild<QPushButton*>("assignOwnerCancelButton"), Qt::LeftButton);
    QCOMPARE(QCoro::waitFor(std::move(result)), false);
}

// Both cases sign in as USER2 and use a row named USER2; only the row's user_key differs, so the
// screen decides "oneself" by user_key, not by username.
void TstAssignOwnerDialog::afterwards_data()
{
    QTest::addColumn<bool>("oneself");
    QTest::newRow("the signed-in user: access check") << true;
    QTest::newRow("another user: users reloaded") << false;
}

void TstAssignOwnerDialog::afterwards()
{
    QFETCH(bool, oneself);
    SessionFixture f;
    const QJsonObject me = f.signInMain("USER2");
    const QString myKey = me.value("user_key").toString();
    int assignCalls = 0;
    int loads = 0;
    const QJsonObject row { { "username", "USER2" },
                            { "role", "" },
                            { "active", true },
                            { "user_key", oneself ? myKey : QString("someone-else") } };
    f.server->registerFunction("manage_users", [&](localbackend::CallContext&, const QJsonObject& args) {
        if (args.value("action").toString() == "assign_first_owner") {
            ++assignCalls;
            return QJsonValue(QJsonObject { { "status", "ok" } });
        }
        ++loads;
        return QJsonValue(QJsonObject { { "status", "ok" }, { "has_owner", false }, { "users", QJsonArray { row } } });
    });
    UserManageScreen screen(f.main, f.prefs, true, true, &f.sessionGuard, &f.access);
    screen.show();
    // Waits for the first load; loadsBefore then keeps later counts to loads caused by the
    // assignment.
    QTRY_COMPARE(screen.users().size(), 1);
    const int loadsBefore = loads;
    f.server->clearCallLog();
    // Created before the assignment so its counts cover only what follows it.
    AnswerWatch answers(f.main);
    // The list holds one row, so this clicks its single assign button.
    for (auto* b : screen.findChildren<QPushButton*>("assignUserButton"))
        b->click();
    QTRY_VERIFY(openDialog());
    // Nothing is typed, yet the confirmation appears, so the field starts with a name that passes
    // validate.
    QTest::mouseClick(openDialog()->findChild<QPushButton*>("assignOwnerAssignButton"), Qt::LeftButton);
    QTRY_VERIFY(confirmation(openDialog()));
    QTest::mouseClick(confirmation(openDialog())->findChild<QPushButton*>("dialogConfirmButton"), Qt::LeftButton);
    QTRY_COMPARE(assignCalls, 1);
    // Assigning oneself ends with one check_owner_role call and no reload of the list; assigning
    // another user reloads the list once and makes no access check.
    if (oneself) {
        QTRY_COMPARE(answers.count("check_owner_role"), 1); // the access check, the assignment's last step
        QCOMPARE(f.calls("check_owner_role"), 1);
        QCOMPARE(loads, loadsBefore);
    } else {
        QTRY_COMPARE(loads, loadsBefore + 1);
        QCOMPARE(f.calls("check_owner_role"), 0);
    }
}

#include "test_main.h"
CORVANTA_TEST_MAIN(TstAssignOwnerDialog)
#include "tst_assign_owner_dialog.moc"
