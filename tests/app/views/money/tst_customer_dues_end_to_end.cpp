// The customer dues page against the in-process local backend and its demo shop: a customer added with an opening
// due of 500 pays 100 in cash and 50.25 by bank; the card shows 349.75, the history shows the collection and the
// payment-method page's totals rose by the two amounts. CTest runs it offscreen; scripts/e2e-customer-dues.sh runs
// it on a real X display and keeps screenshots.
#include "end_to_end_fixture.h"
#include "shared/operation_step_log.h"
#include "views/money/customers_due_view.h"
#include "views/widgets/method_amount_fields.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

const e2e::Screenshots kDuesShots("CORVANTA_CUSTOMER_DUES_SCREENSHOTS", "customer-dues-", 100);

} // namespace

// Drives the dues page the way a user would, with real clicks and typed keys, on a fresh fixture
// for each test function, and checks both the widgets and the backend totals.
class TstCustomerDuesEndToEnd : public QObject
{
    Q_OBJECT
    std::unique_ptr<EndToEndFixture> m_fx;
    // Taken from the fixture's sign-in in init(); the view is built on it, so it must not outlive
    // m_fx.
    SupabaseClient* m_client = nullptr;

private slots:
    void init()
    {
        m_fx = std::make_unique<EndToEndFixture>();
        // A null client fails init, and QtTest then skips the test function.
        m_client = m_fx->signIn();
        QVERIFY(m_client);
        QVERIFY(m_fx->saveOwnerSession());
        // The collection types into a "bank" field and the totals check needs a "bank" entry, so
        // the method must exist before the page loads its methods.
        m_fx->ensureBankMethod();
    }
    void cleanup()
    {
        // The fixture goes first, then the step log is closed, so the next init starts without a
        // log left open.
        m_fx.reset();
        OperationStepLog::close();
    }

    void addCollectAndSeeTheTotals()
    {
        // Totals are compared as differences at the end, so whatever the demo shop already booked
        // does not matter.
        const QMap<QString, double> before = m_fx->methodTotals();
        QVERIFY(before.contains("cash") && before.contains("bank"));

        CustomersDueView view(m_client, m_fx->prefs());
        QVERIFY(e2e::shown(view));
        QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading(), 10000);
        // The demo shop holds 12 customers; the new one is added after this check.
        QCOMPARE(view.allCustomers().size(), 12);
        kDuesShots.save(view, "list");

        QTest::mouseClick(view.findChild<QPushButton*>("addCustomerButton"), Qt::LeftButton);
        QDialog* add = view.addDialog();
        QVERIFY(add);
        QTest::keyClicks(add->findChild<QLineEdit*>("customerNameField"), "Monir Hossain");
        QTest::keyClicks(add->findChild<QLineEdit*>("customerMobileField"), "01999888777");
        QLineEdit* due = add->findChild<QLineEdit*>("previousDueField");
        // Selecting first makes the typed 500 replace whatever the field already holds rather than
        // append to it.
        due->selectAll();
        QTest::keyClicks(due, "500");
        kDuesShots.save(*add, "add-dialog");
        // Return in the due field submits the dialog; no save button is clicked.
        QTest::keyClick(due, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(view.lastMessage(), QString("Customer added successfully."), 10000);

        // The card's object name is built from the mobile, so filtering by it leaves exactly that
        // card to find.
        view.findChild<QLineEdit*>("customerSearchField")->setText("01999888777");
        QFrame* card = view.findChild<QFrame*>("customerCard_01999888777");
        QVERIFY(card);
        QCOMPARE(card->findChild<QLabel*>("customerDue")->text(), QString("Due: 500"));
        // Clicking at (8, 8) hits the card itself, away from its buttons, which selects the
        // customer and starts loading its history.
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(8, 8));
        QTRY_VERIFY(!view.isHistoryLoading());

        QTest::mouseClick(card->findChild<QPushButton*>("collectionButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(view.collectionDialog() && view.collectionDialog()->isVisible(), 10000);
        auto* fields = view.collectionDialog()->findChild<MethodAmountFields*>();
        QTest::keyClicks(fields->field("cash"), "100");
        QTest::keyClicks(fields->field("bank"), "50.25");
        // 100 + 50.25 = 150.25, recomputed as the fields change.
        QCOMPARE(view.collectionDialog()->findChild<QLabel*>("paymentTotalValue")->text(), QString("150.25"));
        kDuesShots.save(*view.collectionDialog(), "collection-dialog");
        QTest::mouseClick(view.collectionDialog()->findChild<QPushButton*>("collectDueButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(view.lastMessage(), QString("Collection completed successfully."), 10000);

        // The reloaded list shows every customer again until the search text changes.
        auto* search = view.findChild<QLineEdit*>("customerSearchField");
        // Clearing first makes the following setText a real change of the search text.
        search->clear();
        search->setText("01999888777");
        card = view.findChild<QFrame*>("customerCard_01999888777");
        QVERIFY(card);
        // 500 − 150.25 = 349.75.
        QCOMPARE(card->findChild<QLabel*>("customerDue")->text(), QString("Due: 349.75"));
        QTRY_COMPARE(view.historyEntries().size(), 1);
        QCOMPARE(view.historyEntries().first().action, QString("collect"));
        QVERIFY(view.historyEntries().first().record.contains("150.25"));
        QCOMPARE(view.findChildren<QFrame*>("historyEntry").size(), 1);
        kDuesShots.save(view, "collected");
        view.resize(420, 800);
        kDuesShots.save(view, "collected-narrow");

        const QMap<QString, double> after = m_fx->methodTotals();
        // QCOMPARE on doubles compares fuzzily, so 50.25 survives floating addition on the
        // backend.
        QCOMPARE(after.value("cash") - before.value("cash"), 100.0);
        QCOMPARE(after.value("bank") - before.value("bank"), 50.25);
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstCustomerDuesEndToEnd)
#include "tst_customer_dues_end_to_end.moc"
