// User management against the local backend's demo shop, signed in as real staff users.

#include "session_fixture.h"

#include "local_backend/local_store.h"
#include "screens/user_manage_screen.h"
#include "ui/message_dialog.h"
#include "ui/snack_bar.h"
#include "utils/access_guard.h"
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

// Replaces the server's manage_users function with one that returns the given object for any
// arguments, so a test decides what list the screen loads. noRows registers twice and expects the
// later answer to be used on refresh.
void answerUsers(LocalBackend& server, const QJsonObject& answer)
{
    server.registerFunction("manage_users",
                            [answer](localbackend::CallContext&, const QJsonObject&) -> QJsonValue { return answer; });
}

// Finds a row's action button by its "username" property. Normal mode names it editUserButton and
// first-owner mode names it assignUserButton, so one helper serves both. It returns null when no
// row carries that user.
QPushButton* rowButton(UserManageScreen& screen, const QString& user)
{
    for (auto* b : screen.findChildren<QPushButton*>()) {
        if ((b->objectName() == "editUserButton" || b->objectName() == "assignUserButton")
            && b->property("username").toString() == user)
            return b;
    }
    return nullptr;
}

// Gives the text of the SnackBar shown on the page, or an empty string when none is shown, so a
// comparison fails with a readable value instead of dereferencing null.
QString snackText(QWidget* page)
{
    SnackBar* bar = SnackBar::shown(page);
    return bar ? bar->text() : QString();
}

// Gives the first visible MessageDialog among all descendants of the parent, since findChildren
// searches recursively. When a name is given, it must also match the dialog's object name.
MessageDialog* shownMessage(QWidget* parent, const QString& name = {})
{
    for (auto* d : parent->findChildren<MessageDialog*>()) {
        if (d->isVisible() && (name.isEmpty() || d->objectName() == name))
            return d;
    }
    return nullptr;
}

} // namespace

class TstUserManageScreen : public QObject
{
    Q_OBJECT
    TestEnv m_processEnv;

private slots:
    // AccessGuard is a single process-wide instance. Resetting its actions before each test and
    // stopping it after keeps what one test leaves on it, such as the sign-out in
    // renamingOneselfWarnsThenRechecksAccess, from reaching the next.
    void init() { AccessGuard::instance().resetActions(); }
    void cleanup() { AccessGuard::instance().stop(); }

    void rows_data();
    void rows();
    void noRows();
    void bothModes();
    void accountsOfTheGroup();
    void roleSearchInTheDialog_data();
    void roleSearchInTheDialog();
    void userNameChecksAndTheSentName();
    void renamingOneselfWarnsThenRechecksAccess();
    void addAccountGate_data();
    void addAccountGate();
    void addAccountFieldsInOrder();
};

// Each row gives one user object and its first four cells. An empty role shows "No Role", a
// missing "active" shows "Inactive", "TILL_PC" still shows "PC", and a two-character name gives
// "-". A missing username gives an empty cell.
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
    // Two false arguments give the normal screen; bothModes passes true, true for the first-owner
    // screen.
    UserManageScreen screen(false, false);
    // The list loads asynchronously, so QTRY spins the event loop until the single user arrives.
    QTRY_COMPARE(screen.users().size(), 1);
    auto* table = screen.findChild<QTableWidget*>("usersTable");
    QCOMPARE(screen.findChild<QStackedWidget*>("usersStack")->currentWidget(), table);
    QCOMPARE(table->rowCount(), 1);
    // Only the first four columns hold text items; the fifth, Action, holds a cell widget with the
    // row's edit button.
    for (int c = 0; c < 4; ++c)
        QCOMPARE(table->item(0, c)->text(), cells[c]);
    QStringList headers;
    for (int c = 0; c < 5; ++c)
        headers << table->horizontalHeaderItem(c)->text();
    QCOMPARE(headers, (QStringList { "Username", "Role", "Status", "Device", "Action" }));
    QVERIFY(table->cellWidget(0, 4)->findChild<QPushButton*>("editUserButton"));
}

void TstUserManageScreen::noRows()
{
    SessionFixture f;
    f.signInMain("OWNER");
    // An answer with neither "users" nor "has_owner" is expected to show the empty label and
    // report no owner.
    answerUsers(*f.server, { { "status", "ok" } });
    UserManageScreen screen(false, false);
    screen.show();
    // The spy is attached after construction; the test expects the first usersLoaded to arrive
    // only once QTRY runs the event loop.
    QSignalSpy loaded(&screen, &UserManageScreen::usersLoaded);
    QTRY_COMPARE(loaded.size(), 1);
    auto* empty = screen.findChild<QLabel*>("noUsersLabel");
    QCOMPARE(screen.findChild<QStackedWidget*>("usersStack")->currentWidget(), empty);
    QCOMPARE(empty->text(), QString("No users found."));
    QVERIFY(!screen.hasOwner());

    // A refused list says so and leaves the screen usable.
    answerUsers(*f.server, { { "status", "error" }, { "message", "No access" } });
    screen.findChild<QToolButton*>("userManageRefreshButton")->click();
    QTRY_COMPARE(loaded.size(), 2);
    // A refused answer is shown as its message with an "Exception: " prefix, and the add-account
    // button stays enabled.
    QCOMPARE(snackText(&screen), QString("Exception: No access"));
    QVERIFY(screen.findChild<QPushButton*>("addAccountButton")->isEnabled());
}

void TstUserManageScreen::bothModes()
{
    SessionFixture f;
    // The demo shop holds three users, among them USER3 and an owner, which the checks below rely
    // on.
    f.signInMain("USER2");
    f.server->clearCallLog();
    {
        // Scoped so this screen is destroyed before the first-owner screen loads. The last
        // manage_users call in the log then belongs to each screen in turn.
        UserManageScreen screen(false, false);
        QTRY_COMPARE(screen.users().size(), 3);
        QCOMPARE(screen.findChild<QLabel*>("userManageTitle")->text(), QString("Accounts & User Management"));
        QVERIFY(!screen.findChild<QToolButton*>("userManageBackButton"));
        QVERIFY(!screen.findChild<QLabel*>("firstOwnerWarning"));
        QVERIFY(rowButton(screen, "USER3"));
        QVERIFY(screen.hasOwner());
    }
    // Gives the arguments of the latest manage_users call in the log, or an empty object when
    // there is none.
    const auto lastUsersCall = [&] {
        QJsonObject args;
        for (const auto& r : f.server->callLog())
            if (r.name == "manage_users")
                args = r.args.toObject();
        return args;
    };
    QCOMPARE(lastUsersCall().value("username").toString(), QString("USER2"));

    UserManageScreen firstOwner(true, true);
    QSignalSpy back(&firstOwner, &UserManageScreen::backRequested);
    QSignalSpy assign(&firstOwner, &UserManageScreen::assignRequested);
    QTRY_COMPARE(firstOwner.users().size(), 3);
    // isNull holds only for an explicit JSON null, not for a missing key, so the first-owner
    // screen is expected to send username as null.
    QVERIFY(lastUsersCall().value("username").isNull());
    QCOMPARE(firstOwner.findChild<QLabel*>("userManageTitle")->text(), QString("Assign First Owner"));
    QCOMPARE(
        firstOwner.findChild<QLabel*>("firstOwnerWarning")->text(),
        QString(
            "No owner has been assigned to this account.\n\nPlease assign the first owner before using this account."));
    // compare returns 0 on equality, so this asserts that the row's button is the assign button in
    // this mode.
    QVERIFY(!rowButton(firstOwner, "USER3")->objectName().compare("assignUserButton"));
    rowButton(firstOwner, "USER3")->click();
    QCOMPARE(assign.size(), 1);
    // assignRequested carries the row's user object as its first argument.
    QCOMPARE(assign.first().first().value<QJsonObject>().value("username").toString(), QString("USER3"));
    firstOwner.findChild<QToolButton*>("userManageBackButton")->click();
    QCOMPARE(back.size(), 1);
}

void TstUserManageScreen::accountsOfTheGroup()
{
    SessionFixture f;
    f.signInMain("OWNER");
    UserManageScreen screen(false, false);
    auto* dropdown = screen.findChild<QComboBox*>("accountDropdown");
    // The drop-down is expected to list the signed-in shop and one branch once loaded.
    QTRY_COMPARE(dropdown->count(), 2);
    QCOMPARE(screen.currentAccountId(), f.shop.uid);
    QCOMPARE(dropdown->currentData().toString(), f.shop.uid);
    QVERIFY(dropdown->currentText().endsWith("Currently Logged in"));
    QVERIFY(dropdown->itemData(0, Qt::FontRole).value<QFont>().bold());
    QCOMPARE(dropdown->itemText(1), QString("Corvanta Demo Pharmacy - Banani"));

    // Choosing the branch is passed on; the drop-down stays on the signed-in account.
    QSignalSpy chosen(&screen, &UserManageScreen::accountChosen);
    dropdown->setCurrentIndex(1);
    // setCurrentIndex alone does not emit activated, which Qt emits only for user interaction, so
    // the test emits it by hand. The screen is then expected to put the drop-down back on the
    // signed-in uid.
    emit dropdown->activated(1);
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(dropdown->currentData().toString(), f.shop.uid);
}

void TstUserManageScreen::roleSearchInTheDialog_data()
{
    QTest::addColumn<bool>("hasOwner");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("offered");
    // Typed text is matched trimmed and regardless of case against role names. " ER " offers every
    // role containing "er", "owner" appears only when no owner exists, and editing the owner
    // offers only "owner".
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
    if (!hasOwner) {
        // The replacement list holds only USER2 as salesman and has no "has_owner" key, so the
        // screen treats the shop as having no owner.
        answerUsers(*f.server,
                    { { "status", "ok" },
                      { "users", QJsonArray { QJsonObject { { "username", "USER2" }, { "role", "salesman" } } } } });
    }
    UserManageScreen screen(false, false);
    screen.show();
    QTRY_VERIFY(rowButton(screen, user));
    rowButton(screen, user)->click();
    EditUserDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = screen.findChild<EditUserDialog*>()));
    auto* role = dialog->findChild<QLineEdit*>("editUserRoleField");
    auto* note = dialog->findChild<QLabel*>("editUserRoleNote");
    // The note differs by case; with no owner the label is expected not to exist at all.
    if (user == "OWNER")
        QCOMPARE(note->text(), QString("Owner role cannot be changed."));
    else if (hasOwner)
        QCOMPARE(note->text(), QString("Owner is already assigned."));
    else
        QVERIFY(!note);
    QCOMPARE(role->text(), user == "OWNER" ? QString("owner") : QString("salesman"));
    QCOMPARE(dialog->selectedRole(), role->text());
    // In the "editing the owner" row nothing is typed, so the offered list is the one shown with
    // the owner's role filled in.
    if (!typed.isEmpty()) {
        role->clear();
        QTest::keyClicks(role, typed);
        // Typing that differs from the chosen role un-chooses it.
        QCOMPARE(dialog->selectedRole(), QString());
    }
    QCOMPARE(dialog->offeredRoles(), offered);
    dialog->reject();
}

void TstUserManageScreen::userNameChecksAndTheSentName()
{
    SessionFixture f;
    f.signInMain("OWNER");
    UserManageScreen screen(false, false);
    screen.show();
    QTRY_VERIFY(rowButton(screen, "USER2"));
    rowButton(screen, "USER2")->click();
    EditUserDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = screen.findChild<EditUserDialog*>()));
    auto* name = dialog->findChild<QLineEdit*>("editUserNameField");
    auto* role = dialog->findChild<QLineEdit*>("editUserRoleField");
    auto* save = dialog->findChild<QPushButton*>("editUserSaveButton");
    f.server->clearCallLog();

    // "  ab  " is two characters once trimmed, and 41 is one over the limit. Both are refused
    // before the role is checked, and no edit_user call goes out.
    name->setText("  ab  ");
    save->click();
    QCOMPARE(snackText(dialog), QString("Minimum 3 characters."));
    name->setText(QString(41, 'x'));
    save->click();
    QCOMPARE(snackText(dialog), QString("Maximum 40 characters."));
    // "a   b" is later found as row "a b", so runs of inner spaces are expected to collapse before
    // sending.
    name->setText("a   b");
    role->clear();
    save->click();
    QCOMPARE(snackText(dialog), QString("Select a role."));
    // Typing a role, even an allowed-looking one, does not choose it. Each save here is refused
    // with "Select a role.".
    QTest::keyClicks(role, "kin");
    save->click();
    QCOMPARE(snackText(dialog), QString("Select a role."));
    role->setText("owner"); // typed, not chosen, and not allowed
    save->click();
    QCOMPARE(snackText(dialog), QString("Select a role."));
    QCOMPARE(f.calls("edit_user"), 0);

    // chooseRole sets the selection the way picking from the offered list does, which lets the
    // save go through.
    dialog->chooseRole("manager");
    save->click();
    // The save is done once the dialog is gone or hidden.
    QTRY_VERIFY(!screen.findChild<EditUserDialog*>() || !screen.findChild<EditUserDialog*>()->isVisible());
    QCOMPARE(f.calls("edit_user"), 1);
    QTRY_VERIFY(rowButton(screen, "a b"));
    // The stored row is found under the new name, with the chosen role.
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
    SessionRoutes routes;
    // "/home" is put on top first so the sign-out at the end shows as a move to "/login".
    routes.navigator.pushNamed("/home");
    f.signInMain("OWNER");
    UserManageScreen screen(false, false);
    screen.show();
    QTRY_VERIFY(rowButton(screen, "OWNER"));
    // Clicks the owner's edit button, then polls up to 100 times at 10 ms, about one second, for a
    // visible dialog. It returns null if none appears, which QVERIFY then catches.
    const auto openEdit = [&] {
        rowButton(screen, "OWNER")->click();
        EditUserDialog* d = nullptr;
        for (int i = 0; i < 100 && !d; ++i) {
            d = screen.findChild<EditUserDialog*>();
            if (!d || !d->isVisible()) {
                d = nullptr;
                QTest::qWait(10);
            }
        }
        return d;
    };
    EditUserDialog* dialog = openEdit();
    QVERIFY(dialog);
    dialog->findChild<QLineEdit*>("editUserNameField")->setText("Boss");
    f.server->clearCallLog();
    dialog->findChild<QPushButton*>("editUserSaveButton")->click();
    MessageDialog* warning = nullptr;
    QTRY_VERIFY((warning = shownMessage(dialog)));
    QCOMPARE(warning->title(), QString("Change Login Username"));
    QVERIFY(warning->message().contains("You will be signed out automatically."));
    QVERIFY(warning->message().contains("Current Username\nOWNER\n\nNew Username\nBoss"));
    // Cancel: nothing is sent and the dialog stays.
    warning->findChild<QPushButton*>("dialogCancelButton")->click();
    // The 50 ms wait gives any queued call time to go out before the log is checked for none.
    QTest::qWait(50);
    QCOMPARE(f.calls("edit_user"), 0);
    QVERIFY(dialog->isVisible() && !dialog->isSaving());

    dialog->findChild<QPushButton*>("editUserSaveButton")->click();
    QTRY_VERIFY((warning = shownMessage(dialog)));
    warning->findChild<QPushButton*>("dialogConfirmButton")->click();
    // Confirming sends the edit first, then the access check.
    QTRY_COMPARE(f.calls("check_owner_role"), 1);
    QCOMPARE(f.calls("edit_user"), 1);
    // The check asks with the record's user name, which is still the old one: the backend no longer knows it, and
    // the user is signed out.
    for (const auto& r : f.server->callLog())
        if (r.name == "check_owner_role")
            QCOMPARE(r.args.toObject().value("username").toString(), QString("OWNER"));
    QTRY_COMPARE(routes.top(), QString("/login"));
    // Signing out also removes the saved session record.
    QVERIFY(!LocalSession::loadNow());
}

void TstUserManageScreen::addAccountGate_data()
{
    // setup names the condition under test, and expected is the object name of the alert to appear
    // or "dialog". A missing session record or missing user row gives the general access alert,
    // while an inactive owner or a staff user gives the owner-only alert. The last row expects a
    // role of "Owner ", with capital and trailing space, to pass as owner.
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
    if (setup == "inactive")
        f.server->updateRows("control_logusers", ownerRow, { { "active", false } });
    if (setup == "Owner ")
        f.server->updateRows("control_logusers", ownerRow, { { "role", "Owner " } });
    UserManageScreen screen(false, false);
    screen.show();
    // The record and row are removed only after the list has loaded, so the gate is judged on the
    // state at click time rather than during loading.
    QTRY_VERIFY(!screen.isLoadingUsers());
    if (setup == "no record")
        LocalSession::clearNow();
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
    // Both alerts share this title; only the owner-only alert's message is checked.
    QCOMPARE(alert->title(), QString("Access Restricted"));
    if (expected == "addAccountOwnerOnlyAlert")
        QCOMPARE(alert->message(), QString("Only the account owner can add another account."));
    QVERIFY(!screen.findChild<AddAccountDialog*>());
}

void TstUserManageScreen::addAccountFieldsInOrder()
{
    SessionFixture f;
    f.signInMain("OWNER");
    UserManageScreen screen(false, false);
    screen.show();
    QTRY_VERIFY(!screen.isLoadingUsers());
    screen.findChild<QPushButton*>("addAccountButton")->click();
    AddAccountDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = screen.findChild<AddAccountDialog*>()));
    auto* signUp = dialog->findChild<QPushButton*>("addAccountSignUpButton");
    // Clears the field and then types key by key, as a user would, so handlers tied to typing run.
    const auto type = [&](const char* field, const QString& text) {
        auto* edit = dialog->findChild<QLineEdit*>(field);
        edit->clear();
        QTest::keyClicks(edit, text);
    };
    f.server->clearCallLog();
    // Fields are checked in order: an empty name is refused first, and a padded "12345" is refused
    // as five characters after trimming.
    signUp->click();
    QTRY_COMPARE(snackText(dialog), QString("Enter account name."));
    type("accountNameField", "Uttara Branch");
    type("businessCategoryField", "Pharmacy");
    type("accountEmailField", " uttara@shop.example ");
    type("accountPasswordField", "  12345  ");
    signUp->click();
    QTRY_COMPARE(snackText(dialog), QString("Password must be at least 6 characters."));
    QCOMPARE(f.calls("add_client_account"), 0);

    // "  uttara1  " trims to seven characters and is accepted; the dialog closes after one
    // add_client_account call.
    type("accountPasswordField", "  uttara1  ");
    signUp->click();
    QTRY_VERIFY(!screen.findChild<AddAccountDialog*>());
    QCOMPARE(f.calls("add_client_account"), 1);
    // The password was sent trimmed: the new account signs in with it.
    SupabaseClient* branch = f.client("branch");
    awaitOk(branch->auth().signInWithPassword("uttara@shop.example", "uttara1"));

    // The accounts list shows it after "Refresh".
    auto* dropdown = screen.findChild<QComboBox*>("accountDropdown");
    // The list is not updated on its own; only Refresh brings the new branch in as the third
    // entry.
    QCOMPARE(dropdown->count(), 2);
    screen.findChild<QToolButton*>("userManageRefreshButton")->click();
    QTRY_COMPARE(dropdown->count(), 3);
    QCOMPARE(dropdown->itemText(2), QString("Uttara Branch"));
}

QTEST_MAIN(TstUserManageScreen)
#include "tst_user_manage_screen.moc"
