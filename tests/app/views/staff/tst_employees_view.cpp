// The employees screen and its dialog against the local backend's demo shop.

#include "answer_watch.h"
#include "client_backend_fixture.h"
#include "temp_preferences.h"

#include "shared/operation_step_log.h"
#include "ui/common/button_keys.h"
#include "ui/common/message_dialog.h"
#include "utils/local_session.h"
#include "views/staff/employees_view.h"
#include "views/widgets/employee_dialog.h"
#include "views/widgets/method_amount_fields.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

// Each test gets a fresh demo shop from init and loses it in cleanup, so rows a test inserts never
// reach the next test; the helpers below read the backend directly (employee, calls) or the view's
// loaded list (row), and the two can differ until the view reloads.
class TstEmployeesView : public QObject
{
    Q_OBJECT
    std::unique_ptr<ClientBackendFixture> fx;
    // Filled by startDemoShop; tests insert rows and read rows and the call log through it,
    // without going through the view.
    LocalBackend* server = nullptr;
    // Handed to each EmployeesView that openView builds and to AnswerWatch, so the watch sees the
    // view's own requests.
    SupabaseClient* client = nullptr;
    // Its uid narrows every row query and insert to this shop.
    localbackend::DemoShop shop;
    // Replaced by each openView call, which destroys the previous view; cleanup resets it before
    // the backend stops.
    std::unique_ptr<EmployeesView> view;
    // init saves the OWNER session here, which is where the view's userName and the p_username
    // sent with a pay record come from.
    TempPreferences m_store;

    // emp_id of a demo employee that most tests use; the tests expect its salary total 15000.00,
    // one history entry and the details text "Counter, morning shift".
    const QString rahim = QStringLiteral("01711000101");

    // The height stays at 760 and the width chooses the layout: layoutByWidth expects 900 and
    // wider to be desktop, 899 and narrower not.
    EmployeesView& openView(int width = 1000)
    {
        view = std::make_unique<EmployeesView>(client, m_store.prefs);
        view->resize(width, 760);
        view->show();
        // QTRY_VERIFY fails with a bare return, which cannot compile in a function that returns a
        // reference, so it runs inside a void lambda; on timeout only the lambda returns, and the
        // test failure is still recorded.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!view->isLoading() && !view->employees().isEmpty(), 10000); }();
        return *view;
    }

    // Reads the stored row straight from the backend; an empty object means no such emp_id, which
    // is how tests check that a row is gone.
    QJsonObject employee(const QString& empId) const
    {
        const QJsonArray rows = server->rows("employee", { { "uid", shop.uid }, { "emp_id", empId } });
        return rows.isEmpty() ? QJsonObject() : rows.first().toObject();
    }

    // Searches the view's loaded list, not the backend, so a row inserted after the last load is
    // not found and a default Employee comes back.
    Employee row(const QString& empId) const
    {
        for (const Employee& r : view->employees())
            if (r.empId == empId)
                return r;
        return {};
    }

    // Adds a "bank" method with zero amount and count only when the shop has none, so the pay
    // record gets a "bank" amount field and no duplicate method key is inserted.
    void ensureBank()
    {
        if (server->rows("client_payment_method", { { "uid", shop.uid }, { "method_key", "bank" } }).isEmpty())
            server->insertRow("client_payment_method",
                              { { "uid", shop.uid },
                                { "method_key", "bank" },
                                { "method_name", "Bank" },
                                { "amount", 0 },
                                { "count", 0 } });
    }

    // Polls for up to 10 s until the view's dialog exists and is visible; it returns null on
    // timeout, so callers fail on QVERIFY(dialog) instead of using a missing dialog.
    EmployeeDialog* waitDialog()
    {
        if (!QTest::qWaitFor([&] { return view->dialog() && view->dialog()->isVisible(); }, 10000))
            return nullptr;
        return view->dialog();
    }

    // Needs a loaded view, because the employee is taken from the view's list through row.
    EmployeeDialog* openPayRecord(const QString& empId)
    {
        view->openPayRecordDialog(row(empId));
        return waitDialog();
    }

    // Recursive findChild by objectName; null when no child of that type has the name.
    template <typename T> T* in(QWidget* parent, const char* name) { return parent->findChild<T*>(name); }

    // Needs an open dialog; with none, view->dialog() is null and so is the button that gets
    // clicked.
    void save() { QTest::mouseClick(in<QPushButton>(view->dialog(), "saveButton"), Qt::LeftButton); }

    /// The warning the dialog shows; null while there is none.
    MessageDialog* warning() const { return view->dialog() ? view->dialog()->findChild<MessageDialog*>() : nullptr; }

    // Keeps only the records for one call name, in log order; tests call clearCallLog before the
    // step they check, so the count covers that step alone.
    QList<localbackend::CallRecord> calls(const QString& name) const
    {
        QList<localbackend::CallRecord> out;
        for (const auto& r : server->callLog())
            if (r.name == name)
                out << r;
        return out;
    }

private slots:
    // Runs once for the whole test case, before any view exists.
    void initTestCase() { ButtonKeys::install(*qApp); }
    // Each QVERIFY here aborts the test if the shop cannot start or the OWNER session cannot be
    // saved.
    void init()
    {
        QVERIFY(ClientBackendFixture::startDemoShop(fx, server, client, shop));
        QVERIFY(LocalSession::saveNow(m_store.prefs, shop.uid, "key", "OWNER", shop.email, "session"));
    }
    // The view goes first, so it is gone before the backend and the client it uses are stopped.
    void cleanup()
    {
        view.reset();
        ClientBackendFixture::stopDemoShop(fx, server, client);
        OperationStepLog::close();
    }

    void firstLoadSelectsTheNewest()
    {
        const qint64 seeded = QDateTime::currentMSecsSinceEpoch();
        QTRY_VERIFY(QDateTime::currentMSecsSinceEpoch() > seeded); // a later creation time than the demo rows
        // The three demo employees plus this one are the 4 that the count and the title assert.
        server->insertRow("employee", { { "uid", shop.uid }, { "emp_id", "01799000001" }, { "emp_name", "Newest" } });
        openView();
        QCOMPARE(view->employees().size(), 4);
        QCOMPARE(view->selectedEmpId(), QString("01799000001"));
        QCOMPARE(in<QLabel>(view.get(), "employeesTitle")->text(), QString("Employees (4)"));
        // The user name comes from the session that init saved.
        QCOMPARE(view->userName(), QString("OWNER"));
        // Desktop layout: its details show at once.
        QCOMPARE(in<QLabel>(view.get(), "detailsName")->text(), QString("Newest"));
        // The default width of 1000 gives the desktop layout, so the panel shows without any
        // press.
        QVERIFY(in<QWidget>(view.get(), "employeeDetailsPanel")->isVisible());
    }

    void aReloadAfterTheSelectedRowVanishedSelectsTheFirst()
    {
        openView();
        // The second row is chosen so that falling back to the first row cannot be mistaken for
        // keeping the old selection.
        const Employee second = view->employees().at(1);
        view->openDetails(second);
        QCOMPARE(view->selectedEmpId(), second.empId);
        // Removed by the server (delete-all): clients never delete an employee row themselves.
        awaitOk(fx->serverClient()->from("employee").remove().eq("uid", shop.uid).eq("emp_id", second.empId).execute());
        // The spy is made before reload so that the single employeesLoaded it emits is counted.
        QSignalSpy loaded(view.get(), &EmployeesView::employeesLoaded);
        view->reload();
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 10000);
        // Three demo rows minus the deleted one leave 2.
        QCOMPARE(view->employees().size(), 2);
        QCOMPARE(view->selectedEmpId(), view->employees().first().empId);
    }

    // 900 and 899 sit on each side of the layout switch; 420 is a narrow phone width.
    void layoutByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<QString>("addText");
        QTest::newRow("900") << 900 << true << "Add Employee";
        QTest::newRow("899") << 899 << false << "Add";
        QTest::newRow("420") << 420 << false << "Add";
    }
    void layoutByWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, desktop);
        QFETCH(QString, addText);
        openView(width);
        QCOMPARE(view->isDesktopLayout(), desktop);
        QCOMPARE(in<QPushButton>(view.get(), "addEmployeeButton")->text(), addText);
        QWidget* list = in<QWidget>(view.get(), "employeeListPanel");
        QWidget* panel = in<QWidget>(view.get(), "employeeDetailsPanel");
        if (desktop) {
            QCOMPARE(list->width(), EmployeesView::kListWidth);
            QVERIFY(panel->isVisible());
        } else {
            // Narrow: the list fills the whole width and the panel stays hidden until a tile's
            // Details button opens it.
            QCOMPARE(list->width(), width);
            QVERIFY(!panel->isVisible());
            QTest::mouseClick(
                view->findChild<QFrame*>("employeeTile_" + rahim)->findChild<QPushButton*>("detailsButton"),
                Qt::LeftButton);
            QVERIFY(view->isPanelOpen());
            // QTRY, because the panel reaches (0,0) only after further events are processed.
            QTRY_COMPARE(panel->pos(), QPoint(0, 0));
            QTest::mouseClick(in<QToolButton>(panel, "backButton"), Qt::LeftButton);
            QVERIFY(!view->isPanelOpen());
            QTRY_VERIFY(!panel->isVisible());
        }
    }

    // The one-word name is 300 'W's with no break point; the other is "Abdul Karim " 25 times,
    // also 300 characters but with spaces to wrap at.
    void aLongNameNeverWidensTheList_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("name");
        const QString oneWord(300, QLatin1Char('W'));
        const QString words = QStringLiteral("Abdul Karim ").repeated(25);
        QTest::newRow("420, one word") << 420 << oneWord;
        QTest::newRow("420, words") << 420 << words;
        QTest::newRow("1000, one word") << 1000 << oneWord;
    }
    void aLongNameNeverWidensTheList()
    {
        QFETCH(int, width);
        QFETCH(QString, name);
        server->insertRow("employee", { { "uid", shop.uid }, { "emp_id", "01799000003" }, { "emp_name", name } });
        openView(width);
        auto* scroll = in<QScrollArea>(view.get(), "employeeListScroll");
        // A maximum of 0 means the list never scrolls sideways.
        QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
        // The viewport's rectangle in view coordinates; both buttons of the long-name tile and of
        // rahim's tile must lie fully inside it.
        const QRect room(scroll->viewport()->mapTo(view.get(), QPoint(0, 0)), scroll->viewport()->size());
        for (const QString& tileName : { QStringLiteral("employeeTile_01799000003"), "employeeTile_" + rahim }) {
            auto* tile = view->findChild<QFrame*>(tileName);
            QVERIFY(tile);
            for (const char* button : { "detailsButton", "addRecordButton" }) {
                QWidget* b = in<QPushButton>(tile, button);
                QVERIFY2(room.contains(QRect(b->mapTo(view.get(), QPoint(0, 0)), b->size())), button);
            }
        }
        view->openDetails(row("01799000003"));
        QWidget* update = in<QPushButton>(view.get(), "updateButton");
        // The right edge of the Update button must stay within the view; QTRY waits for the
        // details layout to settle.
        QTRY_VERIFY(update->mapTo(view.get(), QPoint(update->width(), 0)).x() <= view->width());
    }

    void tilesAndDetailsShowTheRow()
    {
        // Empty name, salary only as the string "1500.0", no bonus and an empty details object, to
        // check each fallback.
        server->insertRow("employee",
                          { { "uid", shop.uid },
                            { "emp_id", "01799000002" },
                            { "emp_name", "" },
                            { "mslp", "1500.0" },
                            { "details", QJsonObject() } });
        openView();
        QFrame* tile = view->findChild<QFrame*>("employeeTile_01799000002");
        QVERIFY(tile);
        // An empty name shows as "Unnamed Employee" on the tile.
        QCOMPARE(in<QLabel>(tile, "tileName")->text(), QString("Unnamed Employee"));
        // The tile formats "1500.0" with two decimals, and the missing bonus shows as 0.00.
        QCOMPARE(in<QLabel>(tile, "chipSalary")->text(), QString("Salary: 1500.00"));
        QCOMPARE(in<QLabel>(tile, "chipBonus")->text(), QString("Bonus: 0.00"));
        view->openDetails(row("01799000002"));
        // The details panel shows the stored string as it is, "1500.0", not reformatted.
        QCOMPARE(in<QLabel>(view.get(), "value_Monthly Salary")->text(), QString("1500.0"));
        QCOMPARE(in<QLabel>(view.get(), "detailsText")->text(), QString("{}"));
        // With no name, the heading falls back to "Employee Details".
        QCOMPARE(in<QLabel>(view.get(), "detailsName")->text(), QString("Employee Details"));
        view->openDetails(row(rahim));
        QCOMPARE(in<QLabel>(view.get(), "value_Salary Total")->text(), QString("15000.00"));
        QCOMPARE(in<QLabel>(view.get(), "detailsText")->text(), QString("Counter, morning shift"));
    }

    void historyIsReadOnEachPressAndALateAnswerIsDropped()
    {
        openView();
        view->openDetails(row(rahim));
        QSignalSpy loaded(view.get(), &EmployeesView::historyLoaded);
        view->showHistoryTab();
        // The loading flag is set at once, before the answer arrives.
        QVERIFY(view->isHistoryLoading());
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 10000);
        QCOMPARE(view->history().size(), 1);
        QVERIFY(view->history().first().history.contains("Salary: 15000.00"));
        QPushButton* entry = view->findChild<QPushButton*>("historyEntry_0");
        QVERIFY(entry);
        // The entry's time is in 12-hour form with AM or PM.
        QVERIFY(entry->text().contains(" AM") || entry->text().contains(" PM"));
        entry->click();
        auto* details = view->findChild<QDialog*>("historyDetailsDialog");
        QVERIFY(details);
        QVERIFY(in<QLabel>(details, "historyCreated")->text().startsWith("Created: "));
        QVERIFY(in<QLabel>(details, "historyText")->text().contains("Salary: 15000.00"));
        in<QPushButton>(details, "closeButton")->click();

        // Another employee opened while the first one's history is on its way: the answer is set aside.
        AnswerWatch answers(client);
        // Reads made before this point are left out, so the comparison below counts only the reads
        // started from here on.
        const int before = int(calls("employee_history").size());
        view->showHistoryTab();
        view->openDetails(row("01711000102"));
        // At least the earlier read and the one started by showHistoryTab above.
        QTRY_VERIFY(calls("employee_history").size() >= 2);
        // Every read asked for has been answered: the late answer lands and must change nothing.
        QTRY_COMPARE(answers.count("employee_history"), int(calls("employee_history").size()) - before);
        // Still the one emission from the first read: the late answer neither emits historyLoaded
        // nor fills the history.
        QCOMPARE(loaded.size(), 1);
        QVERIFY(view->history().isEmpty());
        // Opening another employee returns to the Details tab and selects that employee.
        QCOMPARE(view->tab(), EmployeesView::Tab::Details);
        QCOMPARE(view->selectedEmpId(), QString("01711000102"));
    }

    // Worked cases: cleared gives "0", "007" loses its leading zeros to "7", "0.5" is kept as ".5"
    // and "00" collapses to "0".
    void zeroHandling_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("cleared") << ""
                                 << "0";
        QTest::newRow("007") << "007"
                             << "7";
        QTest::newRow("0.5") << "0.5"
                             << ".5";
        QTest::newRow("00") << "00"
                            << "0";
    }
    void zeroHandling()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        openView();
        EmployeeDialog* dialog = openPayRecord(rahim);
        QVERIFY(dialog);
        auto* salary = in<QLineEdit>(dialog, "salaryAmountField");
        // A pay record's amount fields open at "0".
        QCOMPARE(salary->text(), QString("0"));
        salary->setText(typed);
        QCOMPARE(salary->text(), kept);
    }

    /// Enter on a tile's focused button does what the button says, once: "Add Record" opens the pay record,
    /// "Details" the employee's details.
    void enterOnATilesButtonPressesIt_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("Add Record") << "addRecordButton";
        QTest::newRow("Details") << "detailsButton";
    }
    void enterOnATilesButtonPressesIt()
    {
        QFETCH(QString, button);
        // A width of 600 is the narrow layout, so Details opens the sliding panel.
        openView(600);
        auto* pressed = view->findChild<QFrame*>("employeeTile_" + rahim)->findChild<QPushButton*>(button);
        pressed->setFocus();
        server->clearCallLog();
        QTest::keyClick(pressed, Qt::Key_Return);
        if (button == "addRecordButton") {
            QVERIFY(waitDialog());
            QCOMPARE(view->dialog()->mode(), EmployeeDialog::Mode::PayRecord);
            // Exactly one dialog, so Enter pressed the button only once.
            QCOMPARE(view->findChildren<EmployeeDialog*>().size(), 1);
            QVERIFY(!view->isPanelOpen());
        } else {
            QVERIFY(view->isPanelOpen());
            QCOMPARE(view->selectedEmpId(), rahim);
            QVERIFY(!view->dialog());
        }
        // Neither button saves a record.
        QCOMPARE(calls("update_employee_with_history").size(), 0);
    }

    /// Enter on a focused button does what it says; in a field it presses the main button, "Add Record".
    void enterPressesTheFocusedButtonElseTheMainOne_data()
    {
        QTest::addColumn<QString>("focused");
        QTest::addColumn<bool>("saves");
        QTest::newRow("on Add Record") << "saveButton" << true;
        QTest::newRow("in an amount") << "salaryAmountField" << true;
        QTest::newRow("on Cancel") << "cancelButton" << false;
    }
    void enterPressesTheFocusedButtonElseTheMainOne()
    {
        QFETCH(QString, focused);
        QFETCH(bool, saves);
        openView();
        QPointer<EmployeeDialog> dialog = openPayRecord(rahim);
        QVERIFY(dialog);
        // A pay record opens with nothing paid, every amount at 0 as typed fields open.
        QCOMPARE(dialog->amountFields()->field("cash")->text(), QString("0"));
        in<QLineEdit>(dialog, "salaryAmountField")->setText("700");
        // With the split untouched, cash follows the total: salary 700 gives "700.00".
        QCOMPARE(dialog->amountFields()->field("cash")->text(), QString("700.00"));
        // Cleared after the dialog is set up, so the count below covers only the Enter press.
        server->clearCallLog();
        auto* target = dialog->findChild<QWidget*>(focused);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
        // QPointer becomes null if the dialog is deleted, so the check passes whether the dialog
        // was deleted or only hidden.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog || !dialog->isVisible(), 10000);
        if (saves)
            QTRY_COMPARE_WITH_TIMEOUT(view->lastMessage(), QString("Record added successfully"), 10000);
        QCOMPARE(calls("update_employee_with_history").size(), saves ? 1 : 0);
    }

    /// A scanner's code that reaches a focused button of the pay record (13 digits 8 ms apart, then its Enter)
    /// presses nothing, neither that button nor "Add Record", the dialog's default; the Enter that follows alone
    /// presses the focused button.
    void aScanEndingAtAFocusedButtonSavesNothing_data()
    {
        QTest::addColumn<QString>("focused");
        QTest::addColumn<bool>("saves");
        QTest::newRow("on Add Record") << "saveButton" << true;
        QTest::newRow("on Cancel") << "cancelButton" << false;
    }
    void aScanEndingAtAFocusedButtonSavesNothing()
    {
        QFETCH(QString, focused);
        QFETCH(bool, saves);
        openView();
        // The stored salary before the record, read from the backend, so the change can be checked
        // exactly.
        const double salaryBefore = employee(rahim).value("slp").toDouble();
        QPointer<EmployeeDialog> dialog = openPayRecord(rahim);
        QVERIFY(dialog);
        in<QLineEdit>(dialog, "salaryAmountField")->setText("7");
        auto* button = in<QPushButton>(dialog, focused.toLatin1().constData());
        button->setFocus();
        QSignalSpy pressed(button, &QPushButton::clicked);
        QSignalSpy saved(in<QPushButton>(dialog, "saveButton"), &QPushButton::clicked);
        server->clearCallLog();
        // 13 digits, 8 ms apart, followed by the Enter on the next line, as in the scan the test
        // describes.
        QTest::keyClicks(button, "8901234567893", Qt::NoModifier, 8);
        QTest::keyClick(button, Qt::Key_Return);
        QCOMPARE(pressed.size(), 0);
        QCOMPARE(saved.size(), 0);
        // The dialog stays open and no warning appears, so the scan neither saved nor started
        // validation.
        QVERIFY(dialog && dialog->isVisible());
        QVERIFY(!warning());

        // This second Enter arrives alone, so it presses the focused button.
        QTest::keyClick(button, Qt::Key_Return);
        QCOMPARE(pressed.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog || !dialog->isVisible(), 10000);
        if (saves)
            QTRY_COMPARE_WITH_TIMEOUT(view->lastMessage(), QString("Record added successfully"), 10000);
        QCOMPARE(calls("update_employee_with_history").size(), saves ? 1 : 0);
        // The stored salary grows by 7 only when the record was saved.
        QCOMPARE(employee(rahim).value("slp").toDouble(), salaryBefore + (saves ? 7 : 0));
    }

    void aPayRecordFollowsCashAndBooksIt()
    {
        openView();
        // Cash balance before the record, to check that it drops by exactly the total.
        const double cashBefore
            = server->rows("client_payment_method", { { "uid", shop.uid }, { "method_key", "cash" } })
                  .first()
                  .toObject()
                  .value("amount")
                  .toDouble();
        EmployeeDialog* dialog = openPayRecord(rahim);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QString("Add Salary/Bonus Pay Record"));
        QVERIFY(in<QLineEdit>(dialog, "nameField")->isReadOnly());
        in<QLineEdit>(dialog, "salaryAmountField")->setText("1000");
        in<QLineEdit>(dialog, "bonusAmountField")->setText("200");
        in<QLineEdit>(dialog, "othersAmountField")->setText("50");
        in<QLineEdit>(dialog, "reasonField")->setText("Fuel");
        // 1000 + 200 + 50 = 1250.
        QCOMPARE(in<QLabel>(dialog, "totalAmountLabel")->text(), QString("Total Amount: 1250.00"));
        QCOMPARE(dialog->amountFields()->field("cash")->text(), QString("1250.00"));
        server->clearCallLog();
        save();
        QTRY_COMPARE_WITH_TIMEOUT(view->lastMessage(), QString("Record added successfully"), 10000);
        const auto record = calls("update_employee_with_history");
        QCOMPARE(record.size(), 1);
        const QJsonObject args = record.first().args.toObject();
        QCOMPARE(args.value("p_salary").toDouble(), 1000.0);
        // The bonus is sent as 250: the 200 typed plus the 50 of others.
        QCOMPARE(args.value("p_bonus").toDouble(), 250.0);
        QCOMPARE(args.value("p_others").toDouble(), 50.0);
        QCOMPARE(args.value("p_username").toString(), QString("OWNER"));
        QCOMPARE(args.value("p_reason_for_others").toString(), QString("Fuel"));
        const auto bookings = calls("increment_client_payment_method");
        QCOMPARE(bookings.size(), 1);
        QCOMPARE(bookings.first().args.toObject().value("p_method_key").toString(), QString("cash"));
        // The payment is booked against cash as a negative amount, -1250.
        QCOMPARE(bookings.first().args.toObject().value("p_amount").toDouble(), -1250.0);
        QCOMPARE(server->rows("client_payment_method", { { "uid", shop.uid }, { "method_key", "cash" } })
                     .first()
                     .toObject()
                     .value("amount")
                     .toDouble(),
                 cashBefore - 1250);
        // The demo salary of 15000 plus the 1000 paid gives 16000.
        QCOMPARE(employee(rahim).value("slp").toDouble(), 16000.0);
        // The 50 of others is stored in dbc.
        QCOMPARE(employee(rahim).value("dbc").toDouble(), 50.0);
        // The saved employee is selected once the reload that follows the message has answered.
        QTRY_COMPARE_WITH_TIMEOUT(view->selectedEmpId(), rahim, 10000);
    }

    void aSplitThatDiffersIsRefused()
    {
        ensureBank();
        openView();
        EmployeeDialog* dialog = openPayRecord(rahim);
        QVERIFY(dialog);
        in<QLineEdit>(dialog, "salaryAmountField")->setText("1000");
        in<QLineEdit>(dialog, "bonusAmountField")->setText("200");
        in<QLineEdit>(dialog, "othersAmountField")->setText("50");
        QLineEdit* bank = dialog->amountFields()->field("bank");
        QVERIFY(bank);
        // selectAll first, so typing replaces the field's contents instead of adding to them.
        bank->selectAll();
        QTest::keyClicks(bank, "500");
        QCOMPARE(bank->text(), QString("500"));
        // Once the split has been edited, cash stops following the total and keeps 1250.00, so
        // payments add up to 1250 + 500 = 1750.
        QVERIFY(dialog->splitEdited());
        QCOMPARE(dialog->amountFields()->field("cash")->text(), QString("1250.00"));
        QCOMPARE(dialog->paymentTotal(), 1750.0);
        // Both method fields are flagged while the payments differ from the total.
        QVERIFY(bank->property("splitMismatch").toBool());
        QVERIFY(dialog->amountFields()->field("cash")->property("splitMismatch").toBool());
        server->clearCallLog();
        save();
        QTRY_VERIFY(warning());
        QCOMPARE(warning()->title(), QString("Warning"));
        QCOMPARE(warning()->message(),
                 QString("Payment must match total amount.\n\nTotal Amount: 1250.00\nPayment Total: 1750.00"));
        // A refused split reaches the backend with no call at all.
        QVERIFY(server->callLog().isEmpty());
        // A matching split takes the red frames away.
        dialog->amountFields()->field("cash")->setText("750");
        // Cash 750 plus bank 500 equals the 1250 total, so the flag clears.
        QVERIFY(!bank->property("splitMismatch").toBool());
    }

    void amountsKeepTwelveWholeDigits()
    {
        openView();
        EmployeeDialog* dialog = openPayRecord(rahim);
        QVERIFY(dialog);
        auto* salary = in<QLineEdit>(dialog, "salaryAmountField");
        salary->selectAll();
        // 20 digits are typed, but only the first 12 are kept.
        QTest::keyClicks(salary, "12345678901234567890");
        QCOMPARE(salary->text(), QString("123456789012"));
        QCOMPARE(in<QLabel>(dialog, "totalAmountLabel")->text(), QString("Total Amount: 123456789012.00"));
        QCOMPARE(dialog->amountFields()->field("cash")->text(), QString("123456789012.00"));
    }

    void aTapSelectsTheWholeAmount()
    {
        ensureBank();
        openView();
        EmployeeDialog* dialog = openPayRecord(rahim);
        QVERIFY(dialog);
        in<QLineEdit>(dialog, "salaryAmountField")->setText("1000");
        in<QLineEdit>(dialog, "bonusAmountField")->setText("250");
        QLineEdit* cash = dialog->amountFields()->field("cash");
        QCOMPARE(cash->text(), QString("1250.00"));
        // The click lands near the left edge, where a caret would normally go, yet the whole
        // amount is selected.
        QTest::mouseClick(cash, Qt::LeftButton, {}, QPoint(4, cash->height() / 2));
        QTRY_COMPARE(cash->selectedText(), QString("1250.00"));
        QTest::keyClicks(cash, "750");
        QCOMPARE(cash->text(), QString("750"));
        auto* salary = in<QLineEdit>(dialog, "salaryAmountField");
        QTest::mouseClick(salary, Qt::LeftButton);
        QTRY_COMPARE(salary->selectedText(), QString("1000"));
        // Typing replaces the selected "1000", leaving "500".
        QTest::keyClicks(salary, "500");
        QCOMPARE(salary->text(), QString("500"));
    }

    // Each row either shows a warning dialog or a view message, never both, and never saves.
    void payAmountChecks_data()
    {
        QTest::addColumn<QString>("salary");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("message");
        QTest::newRow("all zero") << "0"
                                  << "Please enter payment amount." << QString();
        // A negative amount is reported through the view's message, not through a warning dialog.
        QTest::newRow("negative") << "-5" << QString() << "Negative value not allowed";
        // Beyond what a double holds to the cent: no amount, not an infinite or rounded one.
        QTest::newRow("1e309") << "1e309"
                               << "Please enter payment amount." << QString();
        QTest::newRow("1e20") << "1e20"
                              << "Please enter payment amount." << QString();
    }
    void payAmountChecks()
    {
        QFETCH(QString, salary);
        QFETCH(QString, warning);
        QFETCH(QString, message);
        openView();
        EmployeeDialog* dialog = openPayRecord(rahim);
        QVERIFY(dialog);
        in<QLineEdit>(dialog, "salaryAmountField")->setText(salary);
        server->clearCallLog();
        save();
        if (!warning.isEmpty()) {
            // this-> is needed because the fetched local named warning hides the member function.
            QTRY_VERIFY(this->warning());
            QCOMPARE(this->warning()->message(), warning);
        } else {
            QTRY_COMPARE(view->lastMessage(), message);
        }
        // In every row the backend gets no call and the dialog stays open.
        QVERIFY(server->callLog().isEmpty());
        QVERIFY(dialog->isVisible());
    }

    void anAddWithEmptyFieldsStoresZerosAndAnEmptyObject()
    {
        openView();
        view->openAddDialog();
        EmployeeDialog* dialog = waitDialog();
        QVERIFY(dialog);
        // The spaces around the name are trimmed before storing.
        in<QLineEdit>(dialog, "nameField")->setText("  Nadia  ");
        // Spaces are removed from the mobile, which becomes the emp_id "01799000003".
        in<QLineEdit>(dialog, "mobileField")->setText("0179 900 0003");
        save();
        QTRY_COMPARE_WITH_TIMEOUT(view->lastMessage(), QString("Employee added successfully"), 10000);
        const QJsonObject stored = employee("01799000003");
        QCOMPARE(stored.value("emp_name").toString(), QString("Nadia"));
        // Empty amount fields are stored as the string "0.0".
        QCOMPARE(stored.value("mslp").toString(), QString("0.0"));
        QCOMPARE(stored.value("mbnp").toString(), QString("0.0"));
        QCOMPARE(stored.value("mdbc").toString(), QString("0.0"));
        QCOMPARE(stored.value("details").toObject(), QJsonObject());
        QTRY_COMPARE(view->selectedEmpId(), QString("01799000003"));

        // The same mobile again is refused by the backend.
        view->openAddDialog();
        dialog = waitDialog();
        in<QLineEdit>(dialog, "nameField")->setText("Other");
        in<QLineEdit>(dialog, "mobileField")->setText("01799000003");
        save();
        QTRY_VERIFY_WITH_TIMEOUT(view->lastMessage().startsWith("Add failed: "), 10000);
        QVERIFY(dialog->isVisible());
        // After a failed add the save button is enabled again, so the user can retry.
        QVERIFY(in<QPushButton>(dialog, "saveButton")->isEnabled());
    }

    void anUpdateThatChangesTheMobileKeepsTheHistoryAndSelectsTheRow()
    {
        openView();
        view->openDetails(row(rahim));
        view->openUpdateDialog();
        EmployeeDialog* dialog = waitDialog();
        QVERIFY(dialog);
        // The update dialog shows the stored monthly salary with two decimals.
        QCOMPARE(in<QLineEdit>(dialog, "monthlySalaryField")->text(), QString("15000.00"));
        // The spaces are removed, giving emp_id "01711000999".
        in<QLineEdit>(dialog, "mobileField")->setText("01711 000 999");
        save();
        QTRY_COMPARE_WITH_TIMEOUT(view->lastMessage(), QString("Updated successfully"), 10000);
        QTRY_COMPARE(view->selectedEmpId(), QString("01711000999"));
        // The row under the old emp_id is gone; the salary total moved with it to the new id.
        QVERIFY(employee(rahim).isEmpty());
        QCOMPARE(employee("01711000999").value("slp").toDouble(), 15000.0);
        QCOMPARE(employee("01711000999").value("mslp").toString(), QString("15000.0"));
        QSignalSpy loaded(view.get(), &EmployeesView::historyLoaded);
        view->showHistoryTab();
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 10000);
        // The history read under the new id still finds the single demo entry.
        QCOMPARE(view->history().size(), 1);
    }

    void anEmptyObjectSurvivesAnUpdate()
    {
        server->insertRow("employee",
                          { { "uid", shop.uid },
                            { "emp_id", "01799000004" },
                            { "emp_name", "Empty" },
                            { "details", QJsonObject() } });
        openView();
        view->openDetails(row("01799000004"));
        view->openUpdateDialog();
        EmployeeDialog* dialog = waitDialog();
        QVERIFY(dialog);
        // An empty details object opens in the editor as "{}".
        QCOMPARE(in<QPlainTextEdit>(dialog, "detailsField")->toPlainText(), QString("{}"));
        in<QLineEdit>(dialog, "nameField")->setText("Empty Renamed");
        save();
        QTRY_COMPARE_WITH_TIMEOUT(view->lastMessage(), QString("Updated successfully"), 10000);
        const QJsonObject stored = employee("01799000004");
        QCOMPARE(stored.value("emp_name").toString(), QString("Empty Renamed"));
        // It is stored back as an object, not as a string or null.
        QVERIFY(stored.value("details").isObject());
        QCOMPARE(stored.value("details").toObject(), QJsonObject());
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstEmployeesView)
#include "tst_employees_view.moc"
