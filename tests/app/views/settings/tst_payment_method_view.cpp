// The payment-method page against the local backend's demo shop, signed in as real staff users.

#include "session_fixture.h"

#include "local_backend/local_store.h"
#include "ui/common/snack_bar.h"
#include "views/settings/payment_method_view.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// findChildren returns the rows in child order, so the tests compare names in list order.
QList<QFrame*> rowsOf(PaymentMethodView& view)
{
    return view.findChildren<QFrame*>("paymentMethodRow");
}

QStringList namesOf(PaymentMethodView& view)
{
    QStringList names;
    for (QFrame* row : rowsOf(view))
        names << row->findChild<QLabel*>("paymentMethodName")->text();
    return names;
}

QString snackText(QWidget* page)
{
    // Returns an empty string when no snack bar is shown on the page.
    SnackBar* bar = SnackBar::shown(page);
    return bar ? bar->text() : QString();
}

QDialog* ownerOnlyAlert(PaymentMethodView& view)
{
    // The alert counts as present only while it is visible, so a hidden alert left behind after Ok
    // yields null.
    auto* alert = view.findChild<QDialog*>("paymentOwnerOnlyAlert");
    return alert && alert->isVisible() ? alert : nullptr;
}

void answerAdd(LocalBackend& server, const QJsonObject& answer)
{
    // Replaces the backend's add handler, so every add call returns this fixed answer whatever the
    // request holds.
    server.registerRpc("add_client_payment_method",
                       [answer](localbackend::CallContext&, const QJsonObject&) -> QJsonValue { return answer; });
}

} // namespace

// Each test builds its own SessionFixture on the local backend's demo shop, while m_processEnv
// lives for the whole test object.
class TstPaymentMethodView : public QObject
{
    Q_OBJECT
    TestEnv m_processEnv;

private slots:
    void ownerAddsAMethod();
    void onlyActiveOwnersGetTheDialog_data();
    void onlyActiveOwnersGetTheDialog();
    void answersToAnAdd_data();
    void answersToAnAdd();
    void duplicateKeepsTheDialogAndTheName();
    void blankNameMakesNoCall();
    void listAnswers_data();
    void listAnswers();
    void loadFailures_data();
    void loadFailures();
};

// The demo shop starts with Cash alone, which uses the cash icon and shows zero totals.
void TstPaymentMethodView::ownerAddsAMethod()
{
    SessionFixture f;
    f.signInMain("OWNER");
    PaymentMethodView view(f.main, f.prefs);
    view.show();
    // Loading starts without any click, so it is true right after the view is built and shown, and
    // false once the list arrives.
    QVERIFY(view.isLoading());
    QTRY_VERIFY(!view.isLoading());
    QCOMPARE(namesOf(view), QStringList { "Cash" });
    QCOMPARE(rowsOf(view).first()->findChild<QLabel*>("paymentMethodTotals")->text(),
             QString::fromUtf8("Amount: 0   \u2022   Count: 0"));
    QCOMPARE(rowsOf(view).first()->property("iconName").toString(), QString("cash"));

    view.findChild<QPushButton*>("addPaymentMethodButton")->click();
    QTRY_VERIFY(view.addDialog());
    QDialog* dialog = view.addDialog();
    QVERIFY(!ownerOnlyAlert(view));
    // The name is typed with spaces around it and submitted with Return. The new row and the
    // stored name show it trimmed, and the stored key is its lower-case form.
    QTest::keyClicks(dialog->findChild<QLineEdit*>("paymentMethodNameField"), "  Nagad  ");
    QTest::keyClick(dialog->findChild<QLineEdit*>("paymentMethodNameField"), Qt::Key_Return);
    QTRY_COMPARE(namesOf(view), (QStringList { "Cash", "Nagad" }));
    QVERIFY(!view.addDialog());
    QCOMPARE(rowsOf(view).last()->findChild<QLabel*>("paymentMethodTotals")->text(),
             QString::fromUtf8("Amount: 0   \u2022   Count: 0"));
    // A method with no dedicated icon gets the wallet icon.
    QCOMPARE(rowsOf(view).last()->property("iconName").toString(), QString("wallet"));
    QCOMPARE(snackText(&view), QString("Payment method added successfully."));
    const QJsonArray stored
        = f.server->rows("client_payment_method", { { "uid", f.shop.uid }, { "method_key", "nagad" } });
    QCOMPARE(stored.first().toObject().value("method_name").toString(), QString("Nagad"));
}

// Each row changes the OWNER row of control_logusers before the page loads: it is removed, its
// active field is set to false, or set to null. The USER2 row keeps the owner active but signs in
// another user. In every case the add button leads to the owner-only alert and not to the add
// dialog.
void TstPaymentMethodView::onlyActiveOwnersGetTheDialog_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QJsonValue>("ownerActive");
    QTest::addColumn<bool>("deleteRow");
    QTest::newRow("no row") << "OWNER" << QJsonValue(true) << true;
    QTest::newRow("another role") << "USER2" << QJsonValue(true) << false;
    QTest::newRow("active false") << "OWNER" << QJsonValue(false) << false;
    QTest::newRow("active missing") << "OWNER" << QJsonValue(QJsonValue::Null) << false;
}

void TstPaymentMethodView::onlyActiveOwnersGetTheDialog()
{
    QFETCH(QString, user);
    QFETCH(QJsonValue, ownerActive);
    QFETCH(bool, deleteRow);
    SessionFixture f;
    f.signInMain(user);
    const QJsonObject ownerRow { { "uid", f.shop.uid }, { "username", "OWNER" } };
    // Deleting leaves no owner row to read, while the update leaves a row whose active field is
    // not true.
    if (deleteRow)
        f.server->store().deleteRows("control_logusers", ownerRow);
    else
        f.server->updateRows("control_logusers", ownerRow, { { "active", ownerActive } });
    PaymentMethodView view(f.main, f.prefs);
    view.show();
    QTRY_VERIFY(!view.isLoading());
    auto* add = view.findChild<QPushButton*>("addPaymentMethodButton");
    add->click();
    // While the owner check runs the button is disabled and reads Checking..., compared after
    // trimming.
    QVERIFY(view.isChecking());
    QCOMPARE(add->text().trimmed(), QString("Checking..."));
    QVERIFY(!add->isEnabled());
    QTRY_VERIFY(ownerOnlyAlert(view));
    QVERIFY(!view.isChecking());
    QCOMPARE(add->text(), QString("Add Payment Method"));
    QCOMPARE(ownerOnlyAlert(view)->findChild<QLabel*>("paymentOwnerOnlyText")->text(),
             QString("Only the account owner can add payment methods."));
    QVERIFY(!view.addDialog());
    ownerOnlyAlert(view)->findChild<QPushButton*>("paymentOwnerOnlyOk")->click();
    QTRY_VERIFY(!ownerOnlyAlert(view));
}

// The status is matched after trimming and without regard to case, so ' OK ' counts as ok, and a
// server message replaces the default text. owner_blocked closes the dialog and raises the alert.
// Any other status keeps the dialog open with the snack on the dialog itself.
void TstPaymentMethodView::answersToAnAdd_data()
{
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<bool>("dialogStays");
    QTest::addColumn<bool>("alert");
    QTest::addColumn<QString>("snack");
    QTest::newRow(" OK ") << QJsonObject { { "status", " OK " } } << false << false
                          << "Payment method added successfully.";
    QTest::newRow("ok with a message") << QJsonObject { { "status", "ok" }, { "message", "Added." } } << false << false
                                       << "Added.";
    QTest::newRow("owner_blocked") << QJsonObject { { "status", "owner_blocked" } } << false << true << "";
    QTest::newRow("other") << QJsonObject { { "status", "error" } } << true << false << "Failed to add payment method.";
    QTest::newRow("other with a message")
        << QJsonObject { { "status", "nope" }, { "message", "Server busy" } } << true << false << "Server busy";
}

void TstPaymentMethodView::answersToAnAdd()
{
    QFETCH(QJsonObject, answer);
    QFETCH(bool, dialogStays);
    QFETCH(bool, alert);
    QFETCH(QString, snack);
    SessionFixture f;
    f.signInMain("OWNER");
    answerAdd(*f.server, answer);
    PaymentMethodView view(f.main, f.prefs);
    view.show();
    QTRY_VERIFY(!view.isLoading());
    view.findChild<QPushButton*>("addPaymentMethodButton")->click();
    QTRY_VERIFY(view.addDialog());
    QDialog* dialog = view.addDialog();
    QTest::keyClicks(dialog->findChild<QLineEdit*>("paymentMethodNameField"), "Rocket");
    // The call log is cleared after loading, so only calls made by the add itself are counted.
    f.server->clearCallLog();
    dialog->findChild<QPushButton*>("paymentMethodAddButton")->click();
    // After a failed add the dialog is ready for another try: the field is enabled again and the
    // button reads Add.
    if (dialogStays) {
        QTRY_COMPARE(snackText(dialog), snack);
        QVERIFY(view.addDialog() && view.addDialog()->isVisible());
        QVERIFY(dialog->findChild<QLineEdit*>("paymentMethodNameField")->isEnabled());
        QCOMPARE(dialog->findChild<QPushButton*>("paymentMethodAddButton")->text(), QString("Add"));
        return;
    }
    QTRY_VERIFY(!view.addDialog());
    if (alert) {
        QTRY_VERIFY(ownerOnlyAlert(view));
        // A blocked add does not reload the list.
        QCOMPARE(f.calls("get_client_payment_methods"), 0);
        return;
    }
    QTRY_COMPARE(snackText(&view), snack);
    QCOMPARE(f.calls("get_client_payment_methods"), 1); // the refresh ran before the message
}

void TstPaymentMethodView::duplicateKeepsTheDialogAndTheName()
{
    SessionFixture f;
    f.signInMain("OWNER");
    PaymentMethodView view(f.main, f.prefs);
    view.show();
    QTRY_VERIFY(!view.isLoading());
    view.findChild<QPushButton*>("addPaymentMethodButton")->click();
    QTRY_VERIFY(view.addDialog());
    QDialog* dialog = view.addDialog();
    auto* field = dialog->findChild<QLineEdit*>("paymentMethodNameField");
    // CASH differs from Cash only by case, yet the add is refused as a duplicate. The dialog keeps
    // the typed text so the user can edit it.
    QTest::keyClicks(field, "CASH");
    dialog->findChild<QPushButton*>("paymentMethodAddButton")->click();
    QTRY_COMPARE(snackText(dialog), QString("This payment method already exists."));
    QVERIFY(dialog->isVisible());
    QCOMPARE(field->text(), QString("CASH"));
    QVERIFY(field->isEnabled());
    QCOMPARE(namesOf(view), QStringList { "Cash" });
}

void TstPaymentMethodView::blankNameMakesNoCall()
{
    SessionFixture f;
    f.signInMain("OWNER");
    PaymentMethodView view(f.main, f.prefs);
    view.show();
    QTRY_VERIFY(!view.isLoading());
    view.findChild<QPushButton*>("addPaymentMethodButton")->click();
    QTRY_VERIFY(view.addDialog());
    QDialog* dialog = view.addDialog();
    // Only spaces, so the name trims to empty.
    QTest::keyClicks(dialog->findChild<QLineEdit*>("paymentMethodNameField"), "    ");
    f.server->clearCallLog();
    dialog->findChild<QPushButton*>("paymentMethodAddButton")->click();
    // The refusal comes from the check before anything is sent, and nothing is sent after it.
    QCOMPARE(snackText(dialog), QString("Please enter payment method name."));
    QCOMPARE(f.calls("add_client_payment_method"), 0);
    QVERIFY(dialog->isVisible());
}

// The list answer may arrive as a JSON object or as the same object serialized to compact text,
// and both must give the same rows.
void TstPaymentMethodView::listAnswers_data()
{
    QTest::addColumn<bool>("asText");
    QTest::newRow("object") << false;
    QTest::newRow("JSON text") << true;
}

void TstPaymentMethodView::listAnswers()
{
    QFETCH(bool, asText);
    SessionFixture f;
    // USER2 is not the owner, yet the list still loads, because only adding needs the owner check.
    f.signInMain("USER2");
    // The status Ok shows that case is ignored for the list as well. The three methods cover full
    // fields, a missing key with missing totals, and a missing name with the amount given as a
    // string.
    const QJsonObject answer { { "status", "Ok" },
                               { "methods",
                                 QJsonArray { QJsonObject { { "method_key", "bank" },
                                                            { "method_name", "City Bank" },
                                                            { "amount", 1250.75 },
                                                            { "count", 3 } },
                                              QJsonObject { { "method_name", "Voucher" } },
                                              QJsonObject { { "method_key", "cash" }, { "amount", "12.50" } } } } };
    f.server->registerRpc("get_client_payment_methods",
                          [answer, asText](localbackend::CallContext&, const QJsonObject&) -> QJsonValue {
                              if (asText)
                                  return QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));
                              return answer;
                          });
    PaymentMethodView view(f.main, f.prefs);
    QTRY_VERIFY(!view.isLoading());
    const QList<QFrame*> rows = rowsOf(view);
    QCOMPARE(rows.size(), 3);
    // The key bank selects the bank icon.
    QCOMPARE(rows[0]->property("iconName").toString(), QString("bank"));
    QCOMPARE(rows[0]->findChild<QLabel*>("paymentMethodTotals")->text(),
             QString::fromUtf8("Amount: 1250.75   \u2022   Count: 3"));
    // No key: the wallet icon; no amount or count: 0.
    QCOMPARE(rows[1]->property("iconName").toString(), QString("wallet"));
    QCOMPARE(rows[1]->findChild<QLabel*>("paymentMethodTotals")->text(),
             QString::fromUtf8("Amount: 0   \u2022   Count: 0"));
    // A missing name shows as an empty label, and a string amount is shown as written, so 12.50
    // keeps its trailing zero.
    QCOMPARE(rows[2]->findChild<QLabel*>("paymentMethodName")->text(), QString());
    QCOMPARE(rows[2]->findChild<QLabel*>("paymentMethodTotals")->text(),
             QString::fromUtf8("Amount: 12.50   \u2022   Count: 0"));
}

// Three ways the first load fails, each with its own snack: no stored session, an error status
// without a message, and a top-level array instead of an object.
void TstPaymentMethodView::loadFailures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("snack");
    QTest::newRow("no session") << "no session"
                                << "Exception: Session not found.";
    QTest::newRow("refused without message") << "refused"
                                             << "Exception: Failed to load payment methods.";
    QTest::newRow("not an object") << "list"
                                   << "get_client_payment_methods: the answer is not an object";
}

void TstPaymentMethodView::loadFailures()
{
    QFETCH(QString, kind);
    QFETCH(QString, snack);
    SessionFixture f;
    // With the stored session cleared, the load ends with the session-not-found message.
    if (kind == "no session")
        LocalSession::clearNow(f.prefs);
    else
        f.signInMain("OWNER");
    f.server->registerRpc("get_client_payment_methods",
                          [kind](localbackend::CallContext&, const QJsonObject&) -> QJsonValue {
                              // Answers the list call with an array at the top level.
                              if (kind == "list")
                                  return QJsonArray { QJsonObject { { "method_key", "cash" } } };
                              return QJsonObject { { "status", "error" } };
                          });
    PaymentMethodView view(f.main, f.prefs);
    view.show();
    QTRY_VERIFY(!view.isLoading());
    QCOMPARE(snackText(&view), snack);
    // A failed load still shows the empty-list label.
    QVERIFY(view.findChild<QLabel*>("noPaymentMethodsLabel")->isVisible());
    // A refresh that fails too keeps the page usable.
    view.findChild<QPushButton*>("refreshPaymentMethodsButton")->click();
    // isRefreshing tracks the refresh separately from the first load, so this wait ends when the
    // refresh has finished.
    QTRY_VERIFY(!view.isRefreshing());
    QVERIFY(view.findChild<QPushButton*>("refreshPaymentMethodsButton")->isEnabled());
    // Only the refused case gets a refresh-specific message, while the other cases repeat the
    // load's message.
    QCOMPARE(snackText(&view), kind == "refused" ? QString("Exception: Failed to refresh payment methods.") : snack);
}

#include "test_main.h"
CORVANTA_TEST_MAIN(TstPaymentMethodView)
#include "tst_payment_method_view.moc"
