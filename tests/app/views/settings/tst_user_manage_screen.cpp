// User management against the local backend's demo shop, signed in as real staff users.

#include "session_fixture.h"

#include "common/sqlite_db.h"
#include "counter/memo_save_lock.h"
#include "db/memo_db.h"
#include "local_backend/local_store.h"
#include "ui/common/message_dialog.h"
#include "ui/common/snack_bar.h"
#include "ui/common/wrap_label.h"
#include "utils/access_guard.h"
#include "views/settings/user_manage_screen.h"
#include "views/widgets/account_dropdown.h"
#include "views/widgets/add_account_dialog.h"
#include "views/widgets/edit_user_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

namespace {

// Replaces the backend's manage_users function with one that returns the fixed answer whatever it
// is asked. A later call replaces it again, as noRows does to change the answer between loads.
void answerUsers(LocalBackend& server, const QJsonObject& answer)
{
    server.registerFunction("manage_users",
                            [answer](localbackend::CallContext&, const QJsonObject&) -> QJsonValue { return answer; });
}

// The edit or assign button of the row whose "username" property matches, or null when there is no
// such row. Cases use it both to wait for rows and to tell the screen's two modes apart.
QPushButton* rowButton(UserManageScreen& screen, const QString& user)
{
    for (auto* b : screen.findChildren<QPushButton*>()) {
        if ((b->objectName() == "editUserButton" || b->objectName() == "assignUserButton")
            && b->property("username").toString() == user)
            return b;
    }
    return nullptr;
}

// Text of the snack bar shown on the widget, or an empty string when there is none.
QString snackText(QWidget* page)
{
    SnackBar* bar = SnackBar::shown(page);
    return bar ? bar->text() : QString();
}

// Searches only the parent's own descendants, not the whole window. An empty name matches any
// visible MessageDialog.
MessageDialog* shownMessage(QWidget* parent, const QString& name = {})
{
    for (auto* d : parent->findChildren<MessageDialog*>()) {
        if (d->isVisible() && (name.isEmpty() || d->objectName() == name))
            return d;
    }
    return nullptr;
}

} // namespace

// Test object for the user management screen; the TestEnv member spans all its cases.
class TstUserManageScreen : public QObject
{
    Q_OBJECT
    TestEnv m_processEnv;

private slots:
    void rows_data();
    void rows();
    void noRows();
    void longNamesReadApartOnANarrowWindow();
    void bothModes();
    void accountsOfTheGroup();
    void switchGuards_data();
    void switchGuards();
    void switchAnswers_data();
    void switchAnswers();
    void leavingTheScreenEndsAFailedSwitch();
    void roleSearchInTheDialog_data();
    void roleSearchInTheDialog();
    void userNameChecksAndTheSentName();
    void renamingOneselfWarnsThenRechecksAccess();
    void addAccountGate_data();
    void addAccountGate();
    void addAccountFieldsInOrder();
};

// Each row is one user object and the four cells expected for it. An empty role shows "No Role"
// and a missing "active" shows "Inactive". The device comes from the name's ending regardless of
// case: "rina_pc" and "TILL_PC" give "PC" and "joy_mobile" gives "Mobile". "pc", under three
// characters, gives "-", and a missing user name gives an empty cell.
void TstUserManageScreen::rows_data()
{
    QTest::addColumn<QJsonObject>("user");
    QTest::addColumn<QStringList>("cells");
    QTest::newRow("empty role") << QJsonObject {
        { "username", "Rina" }, { "role", "" }, { "active", true }, { "name", "rina_pc" }
    } << QStringList { "Rina", "No Role", "Active", "PC" };
    QTest::newRow("missing active") << QJsonObject {
        { "username", "Joy" }, { "role", "cashier" }, { "name", "joy_mobile" }
    } << QStringList { "Joy", "cashier", "Inactive", "Mobile" };
    QTest::newRow("name ending _PC") << QJsonObject {
        { "username", "Till" }, { "role", "salesman" }, { "active", true }, { "name", "TILL_PC" }
    } << QStringList { "Till", "salesman", "Active", "PC" };
    QTest::newRow("name under 3 characters")
        << QJsonObject { { "role", "staff" }, { "active", false }, { "name", "pc" } }
        << QStringList { "", "staff", "Inactive", "-" };
}

void TstUserManageScreen::rows()
{
    QFETCH(QJsonObject, user);
    QFETCH(QStringList, cells);
    SessionFixture f;
    f.signInMain("OWNER");
    answerUsers(*f.server, { { "status", "ok" }, { "has_owner", true }, { "users", QJsonArray { user } } });
    UserManageScreen screen(f.main, f.prefs, false, false, &f.sessionGuard, &f.access);
    QTRY_COMPARE(screen.users().size(), 1);
    auto* table = screen.findChild<QTableWidget*>("usersTable");
    // With rows to show, the stack shows the table.
    QCOMPARE(screen.findChild<QStackedWidget*>("usersStack")->currentWidget(), table);
    QCOMPARE(table->rowCount(), 1);
    for (int c = 0; c < 4; ++c)
        QCOMPARE(table->item(0, c)->text(), cells[c]);
    QStringList headers;
    // The fifth column is Action, which holds the row's edit button as a cell widget rather than
    // as text.
    for (int c = 0; c < 5; ++c)
        headers << table->horizontalHeaderItem(c)->text();
    QCOMPARE(headers, (QStringList { "Username", "Role", "Status", "Device", "Action" }));
    QVERIFY(table->cellWidget(0, 4)->findChild<QPushButton*>("editUserButton"));
}

// Two 300-character user names that begin alike, one in words and one unbroken: on the narrowest window each wraps
// into lines of its own cell, enough of it to tell the two apart, and its row is as tall as those lines.
void TstUserManageScreen::longNamesReadApartOnANarrowWindow()
{
    SessionFixture f;
    f.signInMain("OWNER");
    // The 38-character phrase repeated 8 times is 304 characters, cut to 300. It wraps at its
    // blanks.
    const QString spaced = QString("Night Shift Counter Assistant Trainee ").repeated(8).left(300);
    // The 33-character run repeated 10 times is 330 characters, cut to 300. It has no blank, so it
    // must break inside words. Both names begin with "Night".
    const QString unbroken = QString("NightShiftCounterAssistantTrainee").repeated(10).left(300);
    QJsonArray users;
    for (const QString& name : { spaced, unbroken })
        users.append(QJsonObject { { "username", name }, { "role", "salesman" }, { "active", true } });
    answerUsers(*f.server, { { "status", "ok" }, { "has_owner", true }, { "users", users } });
    UserManageScreen screen(f.main, f.prefs, false, false, &f.sessionGuard, &f.access);
    // A 404-pixel-wide window, the narrowest one the existing comment above refers to.
    screen.resize(404, 700);
    screen.show();
    QTRY_COMPARE(screen.users().size(), 2);
    auto* table = screen.findChild<QTableWidget*>("usersTable");
    QStringList shown;
    for (int row = 0; row < 2; ++row) {
        // The table item keeps the full name, while the cell widget wraps it.
        QCOMPARE(table->item(row, 0)->text(), row == 0 ? spaced : unbroken);
        auto* cell = qobject_cast<WrapLabel*>(table->cellWidget(row, 0));
        QVERIFY(cell);
        // More than one shown line at the cell's width means the name wrapped.
        const QStringList lines = cell->shownLines(cell->width());
        QVERIFY2(lines.size() > 1, qPrintable(lines.join('|')));
        // Row heights settle after layout, hence the wait.
        QTRY_VERIFY(cell->height() >= cell->heightForWidth(cell->width()));
        shown << lines.join(' ');
    }
    // Blanks are normalised before comparing, so only the visible text has to differ.
    QVERIFY2(shown.at(0).simplified() != shown.at(1).simplified(), qPrintable(shown.join(" / ")));
}

void TstUserManageScreen::noRows()
{
    SessionFixture f;
    f.signInMain("OWNER");
    answerUsers(*f.server, { { "status", "ok" } });
    UserManageScreen screen(f.main, f.prefs, false, false, &f.sessionGuard, &f.access);
    screen.show();
    // The spy is connected after construction yet still sees the first load, so that load ends
    // later in the event loop.
    QSignalSpy loaded(&screen, &UserManageScreen::usersLoaded);
    QTRY_COMPARE(loaded.size(), 1);
    auto* empty = screen.findChild<QLabel*>("noUsersLabel");
    // An answer with no users key shows the empty label instead of the table.
    QCOMPARE(screen.findChild<QStackedWidget*>("usersStack")->currentWidget(), empty);
    QCOMPARE(empty->text(), QString("No users found."));
    // With no has_owner key the screen reports no owner.
    QVERIFY(!screen.hasOwner());

    // A refused list says so and leaves the screen usable.
    answerUsers(*f.server, { { "status", "error" }, { "message", "No access" } });
    screen.findChild<QToolButton*>("userManageRefreshButton")->click();
    QTRY_COMPARE(loaded.size(), 2);
    // A refused list shows "Exception: " followed by the backend's message.
    QCOMPARE(snackText(&screen), QString("Exception: No access"));
    QVERIFY(screen.findChild<QPushButton*>("addAccountButton")->isEnabled());
}

// The same demo users, with three rows expected, are shown in normal mode and in first-owner mode.
void TstUserManageScreen::bothModes()
{
    SessionFixture f;
    f.signInMain("USER2");
    f.server->clearCallLog();
    {
        UserManageScreen screen(f.main, f.prefs, false, false, &f.sessionGuard, &f.access);
        QTRY_COMPARE(screen.users().size(), 3);
        QCOMPARE(screen.findChild<QLabel*>("userManageTitle")->text(), QString("Accounts & User Management"));
        QVERIFY(!screen.findChild<QToolButton*>("userManageBackButton"));
        QVERIFY(!screen.findChild<QLabel*>("firstOwnerWarning"));
        QVERIFY(rowButton(screen, "USER3"));
        QVERIFY(screen.hasOwner());
    }
    // Arguments of the last manage_users call in the backend's call log, or an empty object if
    // there was none.
    const auto lastUsersCall = [&] {
        QJsonObject args;
        for (const auto& r : f.server->callLog())
            if (r.name == "manage_users")
                args = r.args.toObject();
        return args;
    };
    // Normal mode sends the signed-in user's name.
    QCOMPARE(lastUsersCall().value("username").toString(), QString("USER2"));

    // With both flags set, the screen is in first-owner mode and has a back button.
    UserManageScreen firstOwner(f.main, f.prefs, true, true, &f.sessionGuard, &f.access);
    QSignalSpy back(&firstOwner, &UserManageScreen::backRequested);
    QSignalSpy assign(&firstOwner, &UserManageScreen::assignRequested);
    QTRY_COMPARE(firstOwner.users().size(), 3);
    // First-owner mode sends no user name.
    QVERIFY(lastUsersCall().value("username").isNull());
    QCOMPARE(firstOwner.findChild<QLabel*>("userManageTitle")->text(), QString("Assign First Owner"));
    QCOMPARE(
        firstOwner.findChild<QLabel*>("firstOwnerWarning")->text(),
        QString(
            "No owner has been assigned to this account.\n\nPlease assign the first owner before using this account."));
    // compare() returns 0 when equal, so this checks that the row's button is the assign button.
    QVERIFY(!rowButton(firstOwner, "USER3")->objectName().compare("assignUserButton"));
    rowButton(firstOwner, "USER3")->click();
    // The assign signal is emitted at once and carries that row's user object.
    QCOMPARE(assign.size(), 1);
    QCOMPARE(assign.first().first().value<QJsonObject>().value("username").toString(), QString("USER3"));
    firstOwner.findChild<QToolButton*>("userManageBackButton")->click();
    QCOMPARE(back.size(), 1);
}

// The demo shop has two accounts in the group, and the signed-in one comes first and is selected.
void TstUserManageScreen::accountsOfTheGroup()
{
    SessionFixture f;
    f.signInMain("OWNER");
    UserManageScreen screen(f.main, f.prefs, false, false, &f.sessionGuard, &f.access);
    auto* dropdown = screen.findChild<QComboBox*>("accountDropdown");
    QTRY_COMPARE(dropdown->count(), 2);
    QCOMPARE(screen.currentAccountId(), f.shop.uid);
    QCOMPARE(dropdown->currentData().toString(), f.shop.uid);
    // The signed-in account carries the badge, also in the closed drop-down; the branch does not.
    QCOMPARE(dropdown->currentText(), QString("Corvanta Demo Pharmacy"));
    QVERIFY(dropdown->itemData(dropdown->currentIndex(), AccountDropdown::SignedInRole).toBool());
    QCOMPARE(dropdown->itemText(1), QString("Corvanta Demo Pharmacy - Banani"));
    QVERIFY(!dropdown->itemData(1, AccountDropdown::SignedInRole).toBool());

    // Choosing the branch opens its sign-in; the drop-down shows the chosen account meanwhile.
    QSignalSpy chosen(&screen, &UserManageScreen::accountChosen);
    dropdown->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated(), which Qt sends only for a user's choice, so the
    // test emits it to act as the user.
    emit dropdown->activated(1);
    QCOMPARE(chosen.size(), 1);
    QTRY_VERIFY(screen.isAccountLoginShown());
    QCOMPARE(dropdown->currentIndex(), 1);
    QCOMPARE(screen.findChild<QLabel*>("accountLoginTitle")->text(), QString("Corvanta Demo Pharmacy - Banani"));
    // The sign-in is prefilled with the current user name and leaves the password empty.
    QCOMPARE(screen.findChild<QLineEdit*>("accountLoginUsername")->text(), QString("OWNER"));
    QVERIFY(screen.findChild<QLineEdit*>("accountLoginPassword")->text().isEmpty());

    // Its close button is on its card, clear of what the shade dims (the app bar, the table's buttons), also in the
    // smallest window.
    screen.resize(420, 800);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    // Rectangle of a widget in the screen's coordinates, so rectangles from different parents can
    // be compared.
    const auto onScreen = [&screen](const QWidget* w) { return QRect(w->mapTo(&screen, QPoint()), w->size()); };
    const QRect close = onScreen(screen.findChild<QToolButton*>("accountLoginCloseButton"));
    QVERIFY(!close.intersects(onScreen(screen.findChild<QToolButton*>("userManageRefreshButton"))));
    QVERIFY(!close.intersects(onScreen(screen.findChild<QPushButton*>("addAccountButton"))));
    QVERIFY(onScreen(screen.findChild<QFrame*>("accountLoginCard")).contains(close));
}

namespace {

// Holds a user management screen for the switch cases, with helpers to choose an account and fill
// its sign-in.
struct SwitchScreen
{
    explicit SwitchScreen(SessionFixture& f)
        : screen(f.main, f.prefs, false, false, &f.sessionGuard, &f.access)
    {
    }
    UserManageScreen screen;
    QComboBox* dropdown() { return screen.findChild<QComboBox*>("accountDropdown"); }
    // First account whose uid differs from the current one, or an empty string when the group has
    // no other.
    QString branchUid()
    {
        for (const QJsonObject& a : screen.accounts())
            if (a.value("account_uid").toString() != screen.currentAccountId())
                return a.value("account_uid").toString();
        return {};
    }
    // findData() gives -1 for an unknown uid. The index is set and then activated() is emitted by
    // hand, as a user's choice would.
    void choose(const QString& uid)
    {
        const int index = dropdown()->findData(uid);
        dropdown()->setCurrentIndex(index);
        emit dropdown()->activated(index);
    }
    void fill(const QString& user, const QString& password)
    {
        screen.findChild<QLineEdit*>("accountLoginUsername")->setText(user);
        screen.findChild<QLineEdit*>("accountLoginPassword")->setText(password);
    }
    // Clicks the sign-in button of the account sign-in overlay.
    void signIn() { QTest::mouseClick(screen.findChild<QPushButton*>("accountLoginSignInButton"), Qt::LeftButton); }
};

// One draft line in memo_draft makes a sales memo count as open.
void putLineOnTheMemo()
{
    MemoDB::database().run("INSERT INTO memo_draft (memo_id, item_id, name, qty) VALUES ('M-1', 'x', 'Napa', 1)");
}

} // namespace

// Every guard must stop the switch before anything is sent to the backend's auth.
void TstUserManageScreen::switchGuards_data()
{
    QTest::addColumn<QString>("guard");
    QTest::newRow("open memo") << "memo";
    QTest::newRow("save running") << "save";
    QTest::newRow("the same account") << "same";
    QTest::newRow("empty password") << "password";
    QTest::newRow("empty user name") << "user";
    QTest::newRow("account without gmail") << "gmail";
}

void TstUserManageScreen::switchGuards()
{
    QFETCH(QString, guard);
    SessionFixture f;
    f.signInMain("OWNER");
    MemoDB::close(); // each fixture has a data folder of its own
    // Emptying memo_draft makes each row start with no open memo.
    MemoDB::database().run("DELETE FROM memo_draft");
    if (guard == "gmail")
        f.server->updateRows("control_client", { { "email", QString("branch.") + f.shop.email } }, { { "email", "" } });
    SwitchScreen s { f };
    QTRY_COMPARE(s.dropdown()->count(), 2);
    const QString branch = s.branchUid();
    // The hold lasts until the case ends, so a memo save counts as running throughout.
    std::optional<MemoSaveLock::Hold> hold;
    if (guard == "memo")
        putLineOnTheMemo();
    if (guard == "save")
        hold.emplace();
    // The call log is cleared just before the choice, so the counts below cover only the switch.
    f.server->clearCallLog();
    s.choose(guard == "same" ? f.shop.uid : branch);

    if (guard == "memo" || guard == "save") {
        QTRY_VERIFY(shownMessage(&s.screen, "memoInProgressDialog"));
        QCOMPARE(shownMessage(&s.screen)->title(), QString("Sales Memo in Progress"));
        QCOMPARE(shownMessage(&s.screen)->message(),
                 QString("A sales memo is currently in progress.\n\nPlease save the current memo from Products "
                         "\u2192 Sales before switching accounts."));
        // The drop-down returns to the signed-in account.
        QCOMPARE(s.dropdown()->currentData().toString(), f.shop.uid);
        QVERIFY(!s.screen.isAccountLoginShown());
    } else if (guard == "same") {
        // Choosing the current account does nothing: no sign-in and no message.
        QTest::qWait(50); // the choice is handled at once; a sign-in or message would show by now
        QVERIFY(!s.screen.isAccountLoginShown());
        QVERIFY(!shownMessage(&s.screen));
    } else {
        QTRY_VERIFY(s.screen.isAccountLoginShown());
        // The "user" row gives a blank name and the "password" row a blank password. The "gmail"
        // row fills both correctly, yet all three get the same message.
        s.fill(guard == "user" ? " " : "OWNER", guard == "password" ? "  " : f.shop.password);
        s.signIn();
        QCOMPARE(snackText(&s.screen), QString("Please fill up username and password."));
    }
    MemoDB::database().run("DELETE FROM memo_draft");
    // Nothing reached the backend's auth, and the supervision was never suspended.
    int signIns = 0;
    for (const auto& r : f.server->callLog())
        signIns += r.kind == "auth" && r.name.contains("token");
    QCOMPARE(signIns, 0);
    QCOMPARE(f.calls("login_user_check"), 0);
    QVERIFY(!f.sessionGuard.isAccountSwitching());
    QCOMPARE(LocalSession::loadNow(f.prefs)->value("uid"), f.shop.uid);
}

// script is the sequence of login_user_check answers, setup prepares the backend, and takeOver
// says whether to press Continue. checkCalls is the expected number of checks and saved whether
// the new record is kept. message is the expected snack text, where "*" means any non-empty text.
void TstUserManageScreen::switchAnswers_data()
{
    QTest::addColumn<QJsonArray>("script"); // empty: the backend's own answers
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("takeOver");
    QTest::addColumn<int>("checkCalls");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("message");
    const QJsonObject confirm { { "status", "confirm" } };
    QTest::newRow("ok") << QJsonArray {} << "" << false << 1 << true << "";
    QTest::newRow("confirm, Continue, ok") << QJsonArray {} << "busy elsewhere" << true << 2 << true << "";
    QTest::newRow("confirm, Cancel") << QJsonArray { confirm } << "" << false << 1 << false << "";
    // A confirm answer, then Continue, then denied: two checks, and "Login failed." because no
    // reason was given.
    QTest::newRow("confirm, Continue, refused") << QJsonArray { confirm, QJsonObject { { "status", "denied" } } } << ""
                                                << true << 2 << false << "Login failed.";
    // A denial with a reason shows the reason; without one it shows "Login blocked.".
    QTest::newRow("denied with reason") << QJsonArray { QJsonObject { { "status", "denied" },
                                                                      { "reason", "Blocked" } } }
                                        << "" << false << 1 << false << "Blocked";
    QTest::newRow("denied") << QJsonArray { QJsonObject { { "status", "denied" } } } << "" << false << 1 << false
                            << "Login blocked.";
    QTest::newRow("other status with message")
        << QJsonArray { QJsonObject { { "status", "error" }, { "message", "Server busy" } } } << "" << false << 1
        << false << "Server busy";
    QTest::newRow("other status") << QJsonArray { QJsonObject { { "status", "odd" } } } << "" << false << 1 << false
                                  << "Login failed.";
    // Both of these fail before any check runs, so the count is 0.
    QTest::newRow("error after the sign-in") << QJsonArray {} << "init fails" << false << 0 << false << "init down";
    QTest::newRow("wrong password") << QJsonArray {} << "wrong password" << false << 0 << false << "*";
}

void TstUserManageScreen::switchAnswers()
{
    QFETCH(QJsonArray, script);
    QFETCH(QString, setup);
    QFETCH(bool, takeOver);
    QFETCH(int, checkCalls);
    QFETCH(bool, saved);
    QFETCH(QString, message);
    SessionFixture f;
    f.signInMain("OWNER");
    MemoDB::close(); // each fixture has a data folder of its own
    MemoDB::database().run("DELETE FROM memo_draft");
    const QString branchMail = QString("branch.") + f.shop.email;
    // Another client signs in to the branch and claims "Kiosk" with force, so the backend first
    // answers confirm and, after Continue, accepts.
    if (setup == "busy elsewhere") {
        // The user name is in use on another computer of the branch.
        SupabaseClient* other = f.client("other");
        awaitOk(other->auth().signInWithPassword(branchMail, f.shop.password));
        awaitOk(other->invokeFunction("login_user_check",
                                      QJsonObject { { "uid", other->auth().currentUserId() },
                                                    { "email", branchMail },
                                                    { "device", "pc" },
                                                    { "username", "Kiosk" },
                                                    { "force", true } }));
    }
    if (setup == "init fails")
        f.server->injectError("control_init", "init down");
    int turn = 0;
    if (!script.isEmpty())
        f.server->registerFunction("login_user_check", [&](localbackend::CallContext&, const QJsonObject&) {
            // qMin holds the index at the last entry, so extra calls repeat the last answer: with
            // the script {confirm}, a second call would get confirm again.
            return script.at(qMin(turn++, script.size() - 1));
        });
    SwitchScreen s { f };
    QTRY_COMPARE(s.dropdown()->count(), 2);
    const QString branch = s.branchUid();
    // Copy of the record before the switch, to show that a failed switch leaves it as it was.
    const auto before = *LocalSession::loadNow(f.prefs);
    s.choose(branch);
    QTRY_VERIFY(s.screen.isAccountLoginShown());
    // Cleared only after the overlay shows, so the counts cover the sign-in itself.
    f.server->clearCallLog();
    // Both entries carry blanks; the saved user name is "Kiosk", so the name is trimmed.
    s.fill(" Kiosk ", setup == "wrong password" ? "nope-nope" : f.shop.password + " ");
    s.signIn();
    // Just after the click, either the switch has begun or the sign-in has already ended.
    QVERIFY(f.sessionGuard.isAccountSwitching() || !s.screen.isSigningIn());
    // The takeover question is expected when Continue is to be pressed, when the name is busy on
    // another computer, or when the script opens with confirm.
    if (takeOver || (script.isEmpty() && setup == "busy elsewhere")
        || (!script.isEmpty() && script.first().toObject().value("status") == "confirm")) {
        QTRY_VERIFY(shownMessage(&s.screen));
        MessageDialog* question = shownMessage(&s.screen);
        QCOMPARE(question->title(), QString("Confirm Login"));
        QCOMPARE(question->message(),
                 QString("This account is already active on another device. Do you want to "
                         "continue and use this account here?"));
        QCOMPARE(question->findChild<QPushButton*>("dialogConfirmButton")->text(), QString("Continue"));
        QTest::mouseClick(question->findChild<QPushButton*>(takeOver ? "dialogConfirmButton" : "dialogCancelButton"),
                          Qt::LeftButton);
    }
    // After this the outcome is final, so the counts and the record can be checked.
    QTRY_VERIFY(!s.screen.isSigningIn()); // the sign-in has run to its end, the new supervision started

    QCOMPARE(f.calls("login_user_check"), checkCalls);
    const auto record = LocalSession::loadNow(f.prefs);
    if (saved) {
        QVERIFY(record);
        // The new record holds the branch's uid, the trimmed user name, the branch's e-mail and a
        // session.
        QCOMPARE(record->value("uid"), branch);
        QCOMPARE(record->value("username"), QString("Kiosk"));
        QCOMPARE(record->value("usermail"), branchMail);
        QVERIFY(!record->value("session").isEmpty());
        QVERIFY(!s.screen.isAccountLoginShown());
        QVERIFY(!f.sessionGuard.isAccountSwitching());
        QCOMPARE(f.main->auth().currentUserId(), branch);
        // The drop-down now marks the new account.
        QTRY_COMPARE(s.screen.currentAccountId(), branch);
        QTRY_COMPARE(s.dropdown()->currentData().toString(), branch);
        QVERIFY(s.dropdown()->itemData(s.dropdown()->currentIndex(), AccountDropdown::SignedInRole).toBool());
        QVERIFY(snackText(&s.screen).isEmpty());
    } else {
        // The old record stays; the backend is signed out; the overlay stays for another try.
        QVERIFY(record);
        // The record compares equal to the copy taken before the switch.
        QCOMPARE(*record, before);
        QVERIFY(!f.main->auth().currentSession());
        QVERIFY(s.screen.isAccountLoginShown());
        if (message == "*")
            QVERIFY(!snackText(&s.screen).isEmpty());
        else
            QCOMPARE(snackText(&s.screen), message);
        // A failed switch stays in switching state until the overlay is closed.
        QVERIFY(f.sessionGuard.isAccountSwitching());
        // Giving up ends the switch; the supervision runs again (and, with nobody signed in, logs out).
        QTest::mouseClick(s.screen.findChild<QToolButton*>("accountLoginCloseButton"), Qt::LeftButton);
        QVERIFY(!s.screen.isAccountLoginShown());
        QVERIFY(!f.sessionGuard.isAccountSwitching());
    }
}

// A failed switch also ends when the screen is destroyed.
void TstUserManageScreen::leavingTheScreenEndsAFailedSwitch()
{
    SessionFixture f;
    f.signInMain("OWNER");
    MemoDB::close();
    MemoDB::database().run("DELETE FROM memo_draft");
    auto s = std::make_unique<SwitchScreen>(f);
    QTRY_COMPARE(s->dropdown()->count(), 2);
    s->choose(s->branchUid());
    QTRY_VERIFY(s->screen.isAccountLoginShown());
    s->fill("OWNER", "wrong-password");
    s->signIn();
    QTRY_VERIFY(!s->screen.isSigningIn());
    QVERIFY(f.sessionGuard.isAccountSwitching());
    // Deleting the screen ends the switching state that the failed sign-in left on.
    s.reset();
    QVERIFY(!f.sessionGuard.isAccountSwitching());
}

// Roles offered after typing. "man" matches manager, salesman and deliveryman. " ER " is trimmed
// and matched regardless of case, giving seven roles, "owner" among them only when no owner
// exists. Editing the owner offers only "owner".
void TstUserManageScreen::roleSearchInTheDialog_data()
{
    QTest::addColumn<bool>("hasOwner");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("offered");
    QTest::newRow("man, no owner") << false << "USER2"
                                   << "man" << QStringList { "manager", "salesman", "deliveryman" };
    QTest::newRow(" ER , no owner") << false << "USER2"
                                    << " ER " << QStringList { "owner",    "manager",    "cashier",    "storekeeper",
                                                               "operator", "supervisor", "deliveryman" };
    QTest::newRow(" ER , with owner") << true << "USER2"
                                      << " ER " << QStringList { "manager",  "cashier",    "storekeeper",
                                                                 "operator", "supervisor", "deliveryman" };
    QTest::newRow("editing the owner") << true << "OWNER"
                                       << "" << QStringList { "owner" };
}

void TstUserManageScreen::roleSearchInTheDialog()
{
    QFETCH(bool, hasOwner);
    QFETCH(QString, user);
    QFETCH(QString, typed);
    QFETCH(QStringList, offered);
    SessionFixture f;
    f.signInMain("OWNER");
    // A single USER2 row with no has_owner key makes the screen see no owner.
    if (!hasOwner) {
        answerUsers(*f.server,
                    { { "status", "ok" },
                      { "users", QJsonArray { QJsonObject { { "username", "USER2" }, { "role", "salesman" } } } } });
    }
    UserManageScreen screen(f.main, f.prefs, false, false, &f.sessionGuard, &f.access);
    screen.show();
    QTRY_VERIFY(rowButton(screen, user));
    rowButton(screen, user)->click();
    EditUserDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = screen.findChild<EditUserDialog*>()));
    auto* role = dialog->findChild<QLineEdit*>("editUserRoleField");
    auto* note = dialog->findChild<QLabel*>("editUserRoleNote");
    // The note explains why "owner" is not offered. With no owner there is no note at all.
    if (user == "OWNER")
        QCOMPARE(note->text(), QString("Owner role cannot be changed."));
    else if (hasOwner)
        QCOMPARE(note->text(), QString("Owner is already assigned."));
    else
        QVERIFY(!note);
    // The role field opens with the user's current role, and that role counts as chosen.
    QCOMPARE(role->text(), user == "OWNER" ? QString("owner") : QString("salesman"));
    QCOMPARE(dialog->selectedRole(), role->text());
    if (!typed.isEmpty()) {
        role->clear();
        QTest::keyClicks(role, typed);
        // Typing that differs from the chosen role un-chooses it.
        QCOMPARE(dialog->selectedRole(), QString());
    }
    QCOMPARE(dialog->offeredRoles(), offered);
    // Closes the dialog without saving.
    dialog->reject();
}

void TstUserManageScreen::userNameChecksAndTheSentName()
{
    SessionFixture f;
    f.signInMain("OWNER");
    UserManageScreen screen(f.main, f.prefs, false, false, &f.sessionGuard, &f.access);
    screen.show();
    QTRY_VERIFY(rowButton(screen, "USER2"));
    rowButton(screen, "USER2")->click();
    EditUserDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = screen.findChild<EditUserDialog*>()));
    auto* name = dialog->findChild<QLineEdit*>("editUserNameField");
    auto* role = dialog->findChild<QLineEdit*>("editUserRoleField");
    auto* save = dialog->findChild<QPushButton*>("editUserSaveButton");
    f.server->clearCallLog();

    // "  ab  " is trimmed to 2 characters, below the minimum of 3.
    name->setText("  ab  ");
    save->click();
    QCOMPARE(snackText(dialog), QString("Minimum 3 characters."));
    // 41 characters is one over the maximum of 40.
    name->setText(QString(41, 'x'));
    save->click();
    QCOMPARE(snackText(dialog), QString("Maximum 40 characters."));
    // "a   b" passes the length check, and the row later shows "a b", so inner runs of blanks are
    // collapsed before sending.
    name->setText("a   b");
    role->clear();
    save->click();
    QCOMPARE(snackText(dialog), QString("Select a role."));
    // Typing that matches no single role leaves none chosen.
    QTest::keyClicks(role, "kin");
    save->click();
    QCOMPARE(snackText(dialog), QString("Select a role."));
    role->setText("owner"); // typed, not chosen, and not allowed
    save->click();
    QCOMPARE(snackText(dialog), QString("Select a role."));
    // None of the refused saves reached the backend.
    QCOMPARE(f.calls("edit_user"), 0);

    // A role picked from the list counts as chosen, so this save goes through.
    dialog->chooseRole("manager");
    save->click();
    QTRY_VERIFY(!screen.findChild<EditUserDialog*>() || !screen.findChild<EditUserDialog*>()->isVisible());
    QCOMPARE(f.calls("edit_user"), 1);
    QTRY_VERIFY(rowButton(screen, "a b"));
    QCOMPARE(f.server->rows("control_logusers", { { "uid", f.shop.uid }, { "username", "a b" } })
                 .first()
                 .toObject()
                 .value("role")
                 .toString(),
             QString("manager"));
    // Someone else's edit runs no access check.
    QCOMPARE(f.calls("check_owner_role"), 0);
}

void TstUserManageScreen::renamingOneselfWarnsThenRechecksAccess()
{
    SessionFixture f;
    // /home is pushed so the sign-out can be seen as the move to /login.
    SessionRoutes routes;
    routes.navigator.pushNamed("/home");
    f.signInMain("OWNER");
    UserManageScreen screen(f.main, f.prefs, false, false, &f.sessionGuard, &f.access);
    screen.show();
    QTRY_VERIFY(rowButton(screen, "OWNER"));
    const auto shownEdit = [&]() -> EditUserDialog* {
        auto* d = screen.findChild<EditUserDialog*>();
        return d && d->isVisible() ? d : nullptr;
    };
    // Opens the owner's edit dialog and waits up to a second for it to show; returns null if it
    // does not.
    const auto openEdit = [&] {
        rowButton(screen, "OWNER")->click();
        if (!QTest::qWaitFor([&] { return shownEdit() != nullptr; }, 1000))
            return static_cast<EditUserDialog*>(nullptr);
        return shownEdit();
    };
    EditUserDialog* dialog = openEdit();
    QVERIFY(dialog);
    dialog->findChild<QLineEdit*>("editUserNameField")->setText("Boss");
    f.server->clearCallLog();
    dialog->findChild<QPushButton*>("editUserSaveButton")->click();
    MessageDialog* warning = nullptr;
    // Renaming the signed-in user asks first in a message parented to the dialog.
    QTRY_VERIFY((warning = shownMessage(dialog)));
    QCOMPARE(warning->title(), QString("Change Login Username"));
    QVERIFY(warning->message().contains("You will be signed out automatically."));
    QVERIFY(warning->message().contains("Current Username\nOWNER\n\nNew Username\nBoss"));
    // Cancel: the dialog stays, back to idle, and nothing was sent.
    warning->findChild<QPushButton*>("dialogCancelButton")->click();
    QTRY_VERIFY(dialog->isVisible() && !dialog->isSaving());
    QCOMPARE(f.calls("edit_user"), 0);

    dialog->findChild<QPushButton*>("editUserSaveButton")->click();
    QTRY_VERIFY((warning = shownMessage(dialog)));
    warning->findChild<QPushButton*>("dialogConfirmButton")->click();
    // The access check runs only after the edit has been sent, and exactly once.
    QTRY_COMPARE(f.calls("check_owner_role"), 1);
    QCOMPARE(f.calls("edit_user"), 1);
    // The check asks with the record's user name, which is still the old one: the backend no longer knows it, and
    // the user is signed out.
    for (const auto& r : f.server->callLog())
        if (r.name == "check_owner_role")
            QCOMPARE(r.args.toObject().value("username").toString(), QString("OWNER"));
    QTRY_COMPARE(routes.top(), QString("/login"));
    // Signing out also clears the stored record.
    QVERIFY(!LocalSession::loadNow(f.prefs));
}

// Maps each setup to the alert expected, or to "dialog" when the add-account dialog should open.
// "Owner " with a capital and a trailing blank, on an active row, still passes.
void TstUserManageScreen::addAccountGate_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no record") << "no record"
                               << "addAccountAccessAlert";
    QTest::newRow("no row") << "no row"
                            << "addAccountAccessAlert";
    QTest::newRow("inactive owner") << "inactive"
                                    << "addAccountOwnerOnlyAlert";
    QTest::newRow("staff user") << "staff"
                                << "addAccountOwnerOnlyAlert";
    QTest::newRow("\"Owner \" active") << "Owner "
                                       << "dialog";
}

void TstUserManageScreen::addAccountGate()
{
    QFETCH(QString, setup);
    QFETCH(QString, expected);
    SessionFixture f;
    f.signInMain(setup == "staff" ? "USER3" : "OWNER");
    const QJsonObject ownerRow { { "uid", f.shop.uid }, { "username", "OWNER" } };
    // Row changes are made before the screen loads.
    if (setup == "inactive")
        f.server->updateRows("control_logusers", ownerRow, { { "active", false } });
    if (setup == "Owner ")
        f.server->updateRows("control_logusers", ownerRow, { { "role", "Owner " } });
    UserManageScreen screen(f.main, f.prefs, false, false, &f.sessionGuard, &f.access);
    screen.show();
    QTRY_VERIFY(!screen.isLoadingUsers());
    // The record and the owner row are removed only after the screen has loaded, so the gate is
    // decided when the button is clicked, not from what the screen loaded.
    if (setup == "no record")
        LocalSession::clearNow(f.prefs);
    if (setup == "no row")
        f.server->store().deleteRows("control_logusers", ownerRow);

    screen.findChild<QPushButton*>("addAccountButton")->click();
    if (expected == "dialog") {
        QTRY_VERIFY(screen.findChild<AddAccountDialog*>());
        QVERIFY(!shownMessage(&screen));
        return;
    }
    MessageDialog* alert = nullptr;
    QTRY_VERIFY((alert = shownMessage(&screen, expected)));
    QCOMPARE(alert->title(), QString("Access Restricted"));
    // Only the owner-only alert's message is compared; for the other alert the title and object
    // name are checked.
    if (expected == "addAccountOwnerOnlyAlert")
        QCOMPARE(alert->message(), QString("Only the account owner can add another account."));
    QVERIFY(!screen.findChild<AddAccountDialog*>());
}

void TstUserManageScreen::addAccountFieldsInOrder()
{
    SessionFixture f;
    f.signInMain("OWNER");
    UserManageScreen screen(f.main, f.prefs, false, false, &f.sessionGuard, &f.access);
    screen.show();
    QTRY_VERIFY(!screen.isLoadingUsers());
    screen.findChild<QPushButton*>("addAccountButton")->click();
    AddAccountDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = screen.findChild<AddAccountDialog*>()));
    auto* signUp = dialog->findChild<QPushButton*>("addAccountSignUpButton");
    // Clears the named field and types the text key by key.
    const auto type = [&](const char* field, const QString& text) {
        auto* edit = dialog->findChild<QLineEdit*>(field);
        edit->clear();
        QTest::keyClicks(edit, text);
    };
    f.server->clearCallLog();
    signUp->click();
    // An empty form is refused first for its missing account name.
    QTRY_COMPARE(snackText(dialog), QString("Enter account name."));
    type("accountNameField", "Uttara Branch");
    type("businessCategoryField", "Pharmacy");
    type("accountEmailField", " uttara@shop.example ");
    type("accountPasswordField", "  12345  ");
    signUp->click();
    // "  12345  " is trimmed to 5 characters, one short of the 6 required, so nothing is sent.
    QTRY_COMPARE(snackText(dialog), QString("Password must be at least 6 characters."));
    QCOMPARE(f.calls("add_client_account"), 0);

    // "  uttara1  " is trimmed to 7 characters and is accepted.
    type("accountPasswordField", "  uttara1  ");
    signUp->click();
    QTRY_VERIFY(!screen.findChild<AddAccountDialog*>());
    QCOMPARE(f.calls("add_client_account"), 1);
    // The password was sent trimmed: the new account signs in with it.
    SupabaseClient* branch = f.client("branch");
    // Signing in with the trimmed e-mail and password shows that both were trimmed when sent.
    awaitOk(branch->auth().signInWithPassword("uttara@shop.example", "uttara1"));

    // The accounts list shows it after "Refresh".
    auto* dropdown = screen.findChild<QComboBox*>("accountDropdown");
    // The new account is not added to the list on its own.
    QCOMPARE(dropdown->count(), 2);
    screen.findChild<QToolButton*>("userManageRefreshButton")->click();
    QTRY_COMPARE(dropdown->count(), 3);
    // After refresh the new account is the third entry.
    QCOMPARE(dropdown->itemText(2), QString("Uttara Branch"));
}

#include "test_main.h"
CORVANTA_TEST_MAIN(TstUserManageScreen)
#include "tst_user_manage_screen.moc"
