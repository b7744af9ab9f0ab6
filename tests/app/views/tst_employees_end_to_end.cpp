// The employees screen against the in-process local backend and its demo shop: an employee is added with monthly
// amounts and paid a salary and a bonus over "Cash" and "Bank"; the details show the paid totals, the History tab
// shows the record and the payment-method page's totals fell by the pay. CTest runs it offscreen;
// scripts/e2e-employees.sh runs it on a real X display and keeps screenshots.
#include "client_backend_fixture.h"
#include "db/operation_step_log.h"
#include "platform/preferences.h"
#include "utils/local_session.h"
#include "views/employees_view.h"
#include "views/payment_method_view.h"
#include "views/widgets/employee_dialog.h"
#include "views/widgets/method_amount_fields.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

// Each test gets a new backend fixture in init and loses it in cleanup. The single test reads the
// method totals, adds an employee, records a pay split over two methods, reads the totals again
// and then checks the narrow layout.
class TstEmployeesEndToEnd : public QObject
{
    Q_OBJECT
    std::unique_ptr<ClientBackendFixture> m_fx;

    // Screenshots are taken only when the environment variable names a folder, so offscreen CTest
    // runs write nothing. A failed save fails the test.
    static void saveScreenshot(QWidget& view, const QString& name)
    {
        const QString folder = qEnvironmentVariable("CORVANTA_EMPLOYEES_SCREENSHOTS");
        if (folder.isEmpty())
            return;
        QVERIFY(view.grab().save(folder + "/employees-" + name + ".png"));
    }

    // Builds a new payment-method page and returns each method's amount keyed by method_key. It is
    // called before and after the pay so the two maps can be compared.
    QMap<QString, double> methodTotals()
    {
        PaymentMethodView page;
        page.show();
        // The QTRY_ wait sits in a void lambda because on failure it returns from the enclosing
        // function, and this one returns a map. After a timeout the loop below still reads what
        // the page holds.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!page.isLoading(), 10000); }();
        QMap<QString, double> out;
        for (const QJsonObject& m : page.methods())
            out.insert(m.value("method_key").toString(), m.value("amount").toDouble());
        return out;
    }

    // Adding and paying both open the view's dialog. This waits up to 10 seconds for it to be
    // visible and returns dialog() either way, so each caller checks the pointer with QVERIFY.
    static EmployeeDialog* waitDialog(EmployeesView& view)
    {
        QTest::qWaitFor([&] { return view.dialog() && view.dialog()->isVisible(); }, 10000);
        return view.dialog();
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<ClientBackendFixture>();
        QVERIFY(m_fx->started);
        Preferences::instance().clear();
        m_fx->signInDemoShop();
        // A local session for the demo shop's uid is saved before any view is built. The test
        // stops here if the save fails.
        QVERIFY(LocalSession::saveNow(m_fx->demoShop.uid, "key", "OWNER", m_fx->demoShop.email, "session"));
        // The bank method is inserted only when the shop has none, so the pay dialog has a bank
        // field and no second bank row is created.
        if (m_fx->server->rows("client_payment_method", { { "uid", m_fx->demoShop.uid }, { "method_key", "bank" } })
                .isEmpty())
            m_fx->server->insertRow("client_payment_method",
                                    { { "uid", m_fx->demoShop.uid },
                                      { "method_key", "bank" },
                                      { "method_name", "Bank" },
                                      { "amount", 0 },
                                      { "count", 0 } });
    }
    void cleanup()
    {
        m_fx.reset();
        OperationStepLog::close();
    }

    void addAnEmployeeAndRecordAPay()
    {
        // These totals are read before the view exists. The pay below should lower cash by 6000
        // and bank by 2500 from them.
        const QMap<QString, double> before = methodTotals();
        EmployeesView view;
        view.resize(1000, 800);
        view.show();
        // The wait needs loading to be finished and at least one employee listed, so the add
        // button acts on a populated page.
        QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading() && !view.employees().isEmpty(), 10000);
        saveScreenshot(view, "list-1000");

        QTest::mouseClick(view.findChild<QPushButton*>("addEmployeeButton"), Qt::LeftButton);
        EmployeeDialog* dialog = waitDialog(view);
        QVERIFY(dialog);
        QTest::keyClicks(dialog->findChild<QLineEdit*>("nameField"), "Selina Akter");
        // The mobile is typed with spaces. The selected id and the tile name use 01799123456, so
        // the spaces are dropped before the employee is stored.
        QTest::keyClicks(dialog->findChild<QLineEdit*>("mobileField"), "01799 123 456");
        QTest::keyClicks(dialog->findChild<QLineEdit*>("monthlySalaryField"), "8000");
        QTest::keyClicks(dialog->findChild<QLineEdit*>("monthlyBonusField"), "500");
        saveScreenshot(*dialog, "add-dialog");
        QTest::mouseClick(dialog->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(view.lastMessage(), QString("Employee added successfully"), 10000);
        QTRY_COMPARE(view.selectedEmpId(), QString("01799123456"));
        QFrame* tile = view.findChild<QFrame*>("employeeTile_01799123456");
        QVERIFY(tile);
        // The monthly salary of 8000 is shown with two decimals on the tile's salary chip.
        QCOMPARE(tile->findChild<QLabel*>("chipSalary")->text(), QString("Salary: 8000.00"));

        QTest::mouseClick(tile->findChild<QPushButton*>("addRecordButton"), Qt::LeftButton);
        dialog = waitDialog(view);
        QVERIFY(dialog);
        QLineEdit* salary = dialog->findChild<QLineEdit*>("salaryAmountField");
        // Each amount field is selected before typing so the new value replaces anything the
        // record dialog filled in.
        salary->selectAll();
        QTest::keyClicks(salary, "8000");
        QLineEdit* bonus = dialog->findChild<QLineEdit*>("bonusAmountField");
        bonus->selectAll();
        QTest::keyClicks(bonus, "500");
        QLineEdit* cash = dialog->amountFields()->field("cash");
        QLineEdit* bank = dialog->amountFields()->field("bank");
        QVERIFY(cash && bank);
        // Salary 8000 plus bonus 500 fills the cash field with the 8500.00 total before any split.
        QCOMPARE(cash->text(), QString("8500.00"));
        // The 8500 is split into 6000 cash and 2500 bank, which add back up to the pay.
        cash->selectAll();
        QTest::keyClicks(cash, "6000");
        bank->selectAll();
        QTest::keyClicks(bank, "2500");
        saveScreenshot(*dialog, "pay-dialog");
        QTest::mouseClick(dialog->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(view.lastMessage(), QString("Record added successfully"), 10000);

        // The totals are labels named value_ plus their caption. QTRY waits for the details to
        // refresh after the record is saved.
        QTRY_COMPARE(view.findChild<QLabel*>("value_Salary Total")->text(), QString("8000.00"));
        QCOMPARE(view.findChild<QLabel*>("value_Bonus Total")->text(), QString("500.00"));
        // The spy is created before the tab is clicked so the historyLoaded emission can't be
        // missed. Exactly one emission means one load.
        QSignalSpy loaded(&view, &EmployeesView::historyLoaded);
        QTest::mouseClick(view.findChild<QPushButton*>("historyTabButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 10000);
        QCOMPARE(view.history().size(), 1);
        QVERIFY(view.history().first().value("history").toString().contains("Salary: 8000.00"));
        QVERIFY(view.findChild<QPushButton*>("historyEntry_0"));
        saveScreenshot(view, "history-1000");

        const QMap<QString, double> after = methodTotals();
        // Pay is money going out, so each method falls by its share: cash by 6000 and bank by
        // 2500.
        QCOMPARE(after.value("cash"), before.value("cash") - 6000);
        QCOMPARE(after.value("bank"), before.value("bank") - 2500);

        view.resize(420, 800);
        // At 420 wide the view leaves its desktop layout. The wait lets that switch finish before
        // the screenshot and the details click.
        QTRY_VERIFY(!view.isDesktopLayout());
        saveScreenshot(view, "list-420");
        QTest::mouseClick(view.findChild<QFrame*>("employeeTile_01799123456")->findChild<QPushButton*>("detailsButton"),
                          Qt::LeftButton);
        // In the narrow layout Details is judged to have opened once the details panel sits at the
        // view's top-left corner.
        QTRY_COMPARE(view.findChild<QWidget*>("employeeDetailsPanel")->pos(), QPoint(0, 0));
        saveScreenshot(view, "details-420");
    }
};

QTEST_MAIN(TstEmployeesEndToEnd)
#include "tst_employees_end_to_end.moc"
