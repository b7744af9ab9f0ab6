// The owner's staff and money settings on the demo shop, end to end through the settings shell: a payment method
// added and listed with its totals, a staff user's role changed, and a branch account added and listed after
// "Refresh"; then a cashier signed in on a second client, who is offered neither owner page. CTest runs it
// offscreen; scripts/e2e-staff.sh runs it on a real X display (Xvfb) and keeps screenshots of both pages at
// 1000x800 and at the narrowest window, 420x800.

#include "session_fixture.h"

#include "services/settings_role_check.h"
#include "ui/common/snack_bar.h"
#include "views/settings/payment_method_view.h"
#include "views/settings/settings_view.h"
#include "views/settings/user_manage_screen.h"
#include "views/widgets/add_account_dialog.h"
#include "views/widgets/edit_user_dialog.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

// A single test walks through the owner's settings pages in order, and each step depends on the
// state left by the one before.
class TstStaffEndToEnd : public QObject
{
    Q_OBJECT
    TestEnv m_processEnv;

private slots:
    void ownerManagesPaymentMethodsUsersAndAccounts();

private:
    // Finds a settings chip by the object name SettingsView derives from its label.
    static QToolButton* chip(SettingsView& view, const QString& label)
    {
        return view.findChild<QToolButton*>(SettingsView::chipObjectName(label));
    }
    // Does nothing unless CORVANTA_STAFF_SCREENSHOTS names a folder; otherwise it saves one shot
    // at 1000 and one at 420 wide, named by width, then restores 1000x800 so the later steps see
    // the same size.
    static void shoot(QWidget& window, const QString& name)
    {
        const QString folder = qEnvironmentVariable("CORVANTA_STAFF_SCREENSHOTS");
        if (folder.isEmpty())
            return;
        for (const QSize size : { QSize(1000, 800), QSize(420, 800) }) {
            window.resize(size);
            QTest::qWait(150); // layouts settle, the rings turn
            QVERIFY(window.grab().save(QStringLiteral("%1/staff-%2-%3.png").arg(folder, name).arg(size.width())));
        }
        window.resize(1000, 800);
    }
    // One shot at the dialog's current size, only when the screenshot folder is set.
    static void shootDialog(QWidget* dialog, const QString& name)
    {
        const QString folder = qEnvironmentVariable("CORVANTA_STAFF_SCREENSHOTS");
        if (!folder.isEmpty())
            QVERIFY(dialog->grab().save(QStringLiteral("%1/staff-dialog-%2.png").arg(folder, name)));
    }
    // Column 0 holds the user name and column 1 the role; an empty string means the user is not
    // listed.
    static QString userRole(UserManageScreen& screen, const QString& user)
    {
        auto* table = screen.findChild<QTableWidget*>("usersTable");
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, 0)->text() == user)
                return table->item(r, 1)->text();
        return {};
    }
};

void TstStaffEndToEnd::ownerManagesPaymentMethodsUsersAndAccounts()
{
    SessionFixture f;
    // The main client is signed in as OWNER, so the settings shell offers the owner pages.
    f.signInMain("OWNER");

    QWidget window;
    window.setObjectName("staffWindow");
    window.setStyleSheet("QWidget#staffWindow { background: #f2f5f7; }");
    auto* layout = new QVBoxLayout(&window);
    SettingsRoleCheck ownerCheck(f.main, &f.prefs);
    // Parented to window, which deletes it at the end of the test.
    auto* settings = new SettingsView(f.main, &ownerCheck, nullptr, f.prefs, &f.sessionGuard, &f.access, &window);
    layout->addWidget(settings);
    window.resize(1000, 800);
    window.show();
    // Waits until the window is exposed, so that later grabs show it drawn.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY_WITH_TIMEOUT(!settings->isLoading(), 5000);
    QVERIFY(settings->isOwner());

    // Payment Method: add "bKash" and see it listed with amount 0 and count 0.
    chip(*settings, "Payment Method")->click();
    // Null when the current page is not the payment method view, so QVERIFY catches a wrong page.
    auto* payments = qobject_cast<PaymentMethodView*>(settings->currentSettingsPage());
    QVERIFY(payments);
    QTRY_VERIFY_WITH_TIMEOUT(!payments->isLoading(), 5000);
    QTest::mouseClick(payments->findChild<QPushButton*>("addPaymentMethodButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(payments->addDialog(), 5000);
    QDialog* addDialog = payments->addDialog();
    QTest::keyClicks(addDialog->findChild<QLineEdit*>("paymentMethodNameField"), "bKash");
    shootDialog(addDialog, "add-payment-method");
    QTest::mouseClick(addDialog->findChild<QPushButton*>("paymentMethodAddButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!payments->addDialog(), 5000);
    // Two rows: the one already listed and the new bKash, which the next line expects last.
    QTRY_COMPARE_WITH_TIMEOUT(payments->findChildren<QFrame*>("paymentMethodRow").size(), 2, 5000);
    QFrame* added = payments->findChildren<QFrame*>("paymentMethodRow").last();
    QCOMPARE(added->findChild<QLabel*>("paymentMethodName")->text(), QString("bKash"));
    QCOMPARE(added->findChild<QLabel*>("paymentMethodTotals")->text(),
             QString::fromUtf8("Amount: 0   \u2022   Count: 0"));
    // The success message is hidden only when one is showing.
    if (SnackBar* bar = SnackBar::shown(payments))
        bar->hide(); // the screenshot shows the list, not the passing message
    shoot(window, "payment-methods");

    // Accounts Management: USER2 becomes a manager.
    chip(*settings, "Accounts Management")->click();
    auto* users = qobject_cast<UserManageScreen*>(settings->currentSettingsPage());
    QVERIFY(users);
    QTRY_COMPARE_WITH_TIMEOUT(users->users().size(), 3, 5000);
    // USER2 starts as a salesman.
    QCOMPARE(userRole(*users, "USER2"), QString("salesman"));
    QPushButton* edit = nullptr;
    // Edit buttons share one object name and are told apart by their "username" property.
    for (auto* b : users->findChildren<QPushButton*>("editUserButton"))
        if (b->property("username").toString() == "USER2")
            edit = b;
    QVERIFY(edit);
    QTest::mouseClick(edit, Qt::LeftButton);
    EditUserDialog* editDialog = nullptr;
    // The assignment inside the double parentheses keeps the dialog once it appears.
    QTRY_VERIFY_WITH_TIMEOUT((editDialog = users->findChild<EditUserDialog*>()), 5000);
    auto* role = editDialog->findChild<QLineEdit*>("editUserRoleField");
    role->selectAll();
    QTest::keyClicks(role, "mana");
    // Typing "mana" narrows the offered roles to "manager" alone.
    QCOMPARE(editDialog->offeredRoles(), QStringList { "manager" });
    QAbstractItemView* popup = role->completer()->popup();
    QTRY_VERIFY(popup->isVisible());
    popup->setCurrentIndex(popup->model()->index(0, 0));
    // The role is chosen through the completer popup, as a user would choose it.
    QTest::keyClick(popup, Qt::Key_Return);
    QTRY_COMPARE(editDialog->selectedRole(), QString("manager"));
    shootDialog(editDialog, "edit-user");
    QTest::mouseClick(editDialog->findChild<QPushButton*>("editUserSaveButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(userRole(*users, "USER2"), QString("manager"), 5000);

    // Add an account (branch) and see it after "Refresh".
    auto* accounts = users->findChild<QComboBox*>("accountDropdown");
    // Two accounts before the add.
    QTRY_COMPARE_WITH_TIMEOUT(accounts->count(), 2, 5000);
    QTest::mouseClick(users->findChild<QPushButton*>("addAccountButton"), Qt::LeftButton);
    AddAccountDialog* accountDialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((accountDialog = users->findChild<AddAccountDialog*>()), 5000);
    QTest::keyClicks(accountDialog->findChild<QLineEdit*>("accountNameField"), "Corvanta Demo Pharmacy - Uttara");
    QTest::keyClicks(accountDialog->findChild<QLineEdit*>("businessCategoryField"), "Pharmacy");
    QTest::keyClicks(accountDialog->findChild<QLineEdit*>("accountEmailField"), "uttara@corvanta.local");
    QTest::keyClicks(accountDialog->findChild<QLineEdit*>("accountPasswordField"), "uttara-pass-1");
    shootDialog(accountDialog, "add-account");
    QTest::mouseClick(accountDialog->findChild<QPushButton*>("addAccountSignUpButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!users->findChild<AddAccountDialog*>(), 5000);
    // Still two right after the dialog closes: the new branch appears only after Refresh.
    QCOMPARE(accounts->count(), 2);
    QTest::mouseClick(users->findChild<QToolButton*>("userManageRefreshButton"), Qt::LeftButton);
    // After Refresh the new branch shows up as the third entry, at index 2.
    QTRY_COMPARE_WITH_TIMEOUT(accounts->count(), 3, 5000);
    QCOMPARE(accounts->itemText(2), QString("Corvanta Demo Pharmacy - Uttara"));
    QTRY_VERIFY(!users->isLoadingUsers());
    shoot(window, "accounts");

    // USER3 (a cashier) signs in on a second client: neither owner page is offered.
    SupabaseClient* second = f.client("second-client");
    // USER3 signs in on a separate client, so the owner's session on the main client stays signed
    // in.
    const QJsonObject cashier = f.signInAs(second, "USER3", true);
    QCOMPARE(cashier.value("status").toString(), QString("ok"));
    // The cashier's session is saved into the shared preferences before the cashier's view is
    // built, as the owner's was.
    LocalSession::saveNow(f.prefs, f.shop.uid, cashier.value("user_key").toString(), "USER3", f.shop.email,
                          cashier.value("session").toString());
    SettingsRoleCheck cashierCheck(second, &f.prefs);
    // Built with no parent, so it is deleted explicitly at the end.
    auto* theirs = new SettingsView(second, &cashierCheck, nullptr, f.prefs, &f.sessionGuard, &f.access);
    theirs->resize(1000, 800);
    theirs->show();
    QTRY_VERIFY_WITH_TIMEOUT(!theirs->isLoading(), 5000);
    QVERIFY(!theirs->isOwner());
    // Each owner page must be either hidden or marked locked, and clicking a locked chip must not
    // open either owner page.
    for (const QString label : { "Accounts Management", "Payment Method" }) {
        QToolButton* locked = chip(*theirs, label);
        QVERIFY(locked->isHidden() || locked->property("locked").toBool());
        if (!locked->isHidden())
            locked->click();
        QVERIFY(!qobject_cast<UserManageScreen*>(theirs->currentSettingsPage()));
        QVERIFY(!qobject_cast<PaymentMethodView*>(theirs->currentSettingsPage()));
        // Any owner-only alert the click raised is closed so it does not linger into the next
        // label.
        for (auto* alert : theirs->findChildren<QDialog*>("ownerOnlyAlert"))
            alert->close();
    }
    delete theirs;
}

#include "test_main.h"
CORVANTA_TEST_MAIN(TstStaffEndToEnd)
#include "tst_staff_end_to_end.moc"
