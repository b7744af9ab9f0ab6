// The employees screen against the in-process local backend and its demo shop: an employee is added with monthly
// amounts and paid a salary and a bonus over "Cash" and "Bank"; the details show the paid totals, the History tab
// shows the record and the payment-method page's totals fell by the pay. CTest runs it offscreen;
// scripts/e2e-employees.sh runs it on a real X display and keeps screenshots.
#include "end_to_end_fixture.h"
#include "shared/operation_step_log.h"
#include "views/staff/employees_view.h"
#include "views/widgets/employee_dialog.h"
#include "views/widgets/method_amount_fields.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

const e2e::Screenshots kShots("CORVANTA_EMPLOYEES_SCREENSHOTS", "employees-");

} // namespace

class TstEmployeesEndToEnd : public QObject
{
    Q_OBJECT
    std::unique_ptr<EndToEndFixture> m_fx;
    SupabaseClient* m_client = nullptr;

    // Polls for up to ten seconds until the view has a dialog that is visible. On timeout it
    // returns null, so each caller checks the result with QVERIFY before touching any of the
    // dialog's fields.
    static EmployeeDialog* waitDialog(EmployeesView& view)
    {
        if (!QTest::qWaitFor([&] { return view.dialog() && view.dialog()->isVisible(); }, 10000))
            return nullptr;
        return view.dialog();
    }

private slots:
    // Runs before each test with a fresh fixture. Sign-in must succeed before the owner session is
    // saved. The bank method is ensured here so the "bank" amount field looked up in the pay
    // dialog exists.
    void init()
    {
        m_fx = std::make_unique<EndToEndFixture>();
        m_client = m_fx->signIn();
        QVERIFY(m_client);
        QVERIFY(m_fx->saveOwnerSession());
        m_fx->ensureBankMethod();
    }
    void cleanup()
    {
        // The fixture is torn down before the step log is closed.
        m_fx.reset();
        OperationStepLog::close();
    }

    void addAnEmployeeAndRecordAPay()
    {
        // Method totals are captured before the view exists, so the checks at the end can measure
        // exactly what this pay removed.
        const QMap<QString, double> before = m_fx->methodTotals();
        EmployeesView view(m_client, m_fx->prefs());
        view.resize(1000, 800);
        view.show();
        // Waits for loading to finish and for the demo shop's employees to appear, so the list
        // screenshot is not empty.
        QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading() && !view.employees().isEmpty(), 10000);
        kShots.save(view, "list-1000");

        QTest::mouseClick(view.findChild<QPushButton*>("addEmployeeButton"), Qt::LeftButton);
        EmployeeDialog* dialog = waitDialog(view);
        QVERIFY(dialog);
        QTest::keyClicks(dialog->findChild<QLineEdit*>("nameField"), "Selina Akter");
        QTest::keyClicks(dialog->findChild<QLineEdit*>("mobileField"), "01799 123 456");
        QTest::keyClicks(dialog->findChild<QLineEdit*>("monthlySalaryField"), "8000");
        QTest::keyClicks(dialog->findChild<QLineEdit*>("monthlyBonusField"), "500");
        kShots.save(*dialog, "add-dialog");
        QTest::mouseClick(dialog->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(view.lastMessage(), QString("Employee added successfully"), 10000);
        // The new employee's id is the mobile number with its spaces dropped: "01799 123 456"
        // becomes "01799123456". The same id names the tile.
        QTRY_COMPARE(view.selectedEmpId(), QString("01799123456"));
        QFrame* tile = view.findChild<QFrame*>("employeeTile_01799123456");
        QVERIFY(tile);
        QCOMPARE(tile->findChild<QLabel*>("chipSalary")->text(), QString("Salary: 8000.00"));

        QTest::mouseClick(tile->findChild<QPushButton*>("addRecordButton"), Qt::LeftButton);
        dialog = waitDialog(view);
        QVERIFY(dialog);
        QLineEdit* salary = dialog->findChild<QLineEdit*>("salaryAmountField");
        // Selecting all first makes the typed amount replace any prefilled text instead of being
        // appended to it.
        salary->selectAll();
        QTest::keyClicks(salary, "8000");
        QLineEdit* bonus = dialog->findChild<QLineEdit*>("bonusAmountField");
        bonus->selectAll();
        QTest::keyClicks(bonus, "500");
        QLineEdit* cash = dialog->amountFields()->field("cash");
        QLineEdit* bank = dialog->amountFields()->field("bank");
        QVERIFY(cash && bank);
        // Before it is edited, the cash field already holds the full pay of 8000 + 500 = 8500.00.
        // The split typed next, 6000 + 2500, adds back up to that 8500.
        QCOMPARE(cash->text(), QString("8500.00"));
        cash->selectAll();
        QTest::keyClicks(cash, "6000");
        bank->selectAll();
        QTest::keyClicks(bank, "2500");
        kShots.save(*dialog, "pay-dialog");
        QTest::mouseClick(dialog->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(view.lastMessage(), QString("Record added successfully"), 10000);

        // QTRY is used because the details totals refresh only after the saved record comes back,
        // not at the moment the message appears.
        QTRY_COMPARE(view.findChild<QLabel*>("value_Salary Total")->text(), QString("8000.00"));
        QCOMPARE(view.findChild<QLabel*>("value_Bonus Total")->text(), QString("500.00"));
        // The spy is attached before the tab click, so a historyLoaded emitted during the click is
        // still counted.
        QSignalSpy loaded(&view, &EmployeesView::historyLoaded);
        QTest::mouseClick(view.findChild<QPushButton*>("historyTabButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 10000);
        QCOMPARE(view.history().size(), 1);
        QVERIFY(view.history().first().history.contains("Salary: 8000.00"));
        QVERIFY(view.findChild<QPushButton*>("historyEntry_0"));
        kShots.save(view, "history-1000");

        const QMap<QString, double> after = m_fx->methodTotals();
        // Each method must fall by exactly its share of the split: 6000 from cash and 2500 from
        // bank.
        QCOMPARE(after.value("cash"), before.value("cash") - 6000);
        QCOMPARE(after.value("bank"), before.value("bank") - 2500);

        // At 420 pixels wide the view leaves its desktop layout. The details panel then opens over
        // the list, and the check waits until it has settled at the top-left corner.
        view.resize(420, 800);
        QTRY_VERIFY(!view.isDesktopLayout());
        kShots.save(view, "list-420");
        QTest::mouseClick(view.findChild<QFrame*>("employeeTile_01799123456")->findChild<QPushButton*>("detailsButton"),
                          Qt::LeftButton);
        QTRY_COMPARE(view.findChild<QWidget*>("employeeDetailsPanel")->pos(), QPoint(0, 0));
        kShots.save(view, "details-420");
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstEmployeesEndToEnd)
#include "tst_employees_end_to_end.moc"
