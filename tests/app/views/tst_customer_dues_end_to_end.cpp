// The customer dues page against the in-process local backend and its demo shop: a customer added with an opening
// due of 500 pays 100 in cash and 50.25 by bank; the card shows 349.75, the history shows the collection and the
// payment-method page's totals rose by the two amounts. CTest runs it offscreen; scripts/e2e-customer-dues.sh runs
// it on a real X display and keeps screenshots.
#include "client_backend_fixture.h"
#include "db/operation_step_log.h"
#include "platform/preferences.h"
#include "utils/local_session.h"
#include "views/customers_due_view.h"
#include "views/payment_method_view.h"
#include "views/widgets/method_amount_fields.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

// Each test gets a new backend fixture in init and loses it in cleanup, so the demo shop's rows
// start from the same seed every time. The single test uses this order: read the method totals,
// add a customer with a due, collect part of it, then read the totals again.
class TstCustomerDuesEndToEnd : public QObject
{
    Q_OBJECT
    std::unique_ptr<ClientBackendFixture> m_fx;

    // Screenshots are optional. With the environment variable unset or empty nothing is grabbed,
    // so offscreen CTest runs write no files. When it is set, a failed save fails the test through
    // QVERIFY.
    static void saveScreenshot(QWidget& view, const QString& name)
    {
        const QString folder = qEnvironmentVariable("CORVANTA_CUSTOMER_DUES_SCREENSHOTS");
        if (folder.isEmpty())
            return;
        QVERIFY(view.grab().save(folder + "/customer-dues-" + name + ".png"));
    }

    /// The payment-method page's amount of each method, as the page lists them.
    QMap<QString, double> methodTotals()
    {
        // A new page is built on every call, so the totals are read from the backend at that
        // moment. The caller compares the map taken before the collection with the one taken after
        // it.
        PaymentMethodView page;
        page.show();
        QSignalSpy loaded(&page, &PaymentMethodView::methodsLoaded);
        // QTRY_ macros return from the enclosing function when they fail, and this function
        // returns a map, so the wait sits in a void lambda. On a 10 second timeout the failure is
        // recorded and the loop below still reads whatever the page holds.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!page.isLoading(), 10000); }();
        QMap<QString, double> out;
        // Entries are keyed by method_key, and QMap::insert replaces an earlier entry that has the
        // same key.
        for (const QJsonObject& m : page.methods())
            out.insert(m.value("method_key").toString(), m.value("amount").toDouble());
        return out;
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<ClientBackendFixture>();
        QVERIFY(m_fx->started);
        // Stored preferences are wiped so nothing saved by an earlier run reaches the pages built
        // in this test.
        Preferences::instance().clear();
        m_fx->signInDemoShop();
        // A local session for the demo shop's uid is written before any view exists. The QVERIFY
        // stops the test if it can't be saved.
        QVERIFY(LocalSession::saveNow(m_fx->demoShop.uid, "key", "OWNER", m_fx->demoShop.email, "session"));
        // A bank method with zero amount and count is inserted so the collection can be split over
        // cash and bank. The test's first check requires both keys to be listed.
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
        // The step log is closed after the fixture is dropped, so no handle from this test stays
        // open into the next init.
        OperationStepLog::close();
    }

    void addCollectAndSeeTheTotals()
    {
        const QMap<QString, double> before = methodTotals();
        // Both methods must be present up front. A missing key would make value() default to 0 and
        // turn the final differences into absolute amounts.
        QVERIFY(before.contains("cash") && before.contains("bank"));

        CustomersDueView view;
        view.resize(1000, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading(), 10000);
        // The count of the demo shop's seeded customers confirms the whole list has loaded before
        // a new one is added.
        QCOMPARE(view.allCustomers().size(), 12);
        saveScreenshot(view, "list");

        QTest::mouseClick(view.findChild<QPushButton*>("addCustomerButton"), Qt::LeftButton);
        QDialog* add = view.addDialog();
        QVERIFY(add);
        QTest::keyClicks(add->findChild<QLineEdit*>("customerNameField"), "Monir Hossain");
        QTest::keyClicks(add->findChild<QLineEdit*>("customerMobileField"), "01999888777");
        QLineEdit* due = add->findChild<QLineEdit*>("previousDueField");
        // Selecting first makes the typed 500 replace what the field already holds instead of
        // being appended to it. Return in this field then submits the dialog, which the success
        // message confirms.
        due->selectAll();
        QTest::keyClicks(due, "500");
        saveScreenshot(*add, "add-dialog");
        QTest::keyClick(due, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(view.lastMessage(), QString("Customer added successfully."), 10000);

        view.findChild<QLineEdit*>("customerSearchField")->setText("01999888777");
        // The card's object name is built from the customer's mobile number, so it is found once
        // the search has filtered the list to that number.
        QFrame* card = view.findChild<QFrame*>("customerCard_01999888777");
        QVERIFY(card);
        QCOMPARE(card->findChild<QLabel*>("customerDue")->text(), QString("Due: 500"));
        // A click near the card's top-left corner selects the customer. The wait that follows lets
        // its history finish loading before the collection dialog opens.
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(8, 8));
        QTRY_VERIFY(!view.isHistoryLoading());

        QTest::mouseClick(card->findChild<QPushButton*>("collectionButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(view.collectionDialog() && view.collectionDialog()->isVisible(), 10000);
        auto* fields = view.collectionDialog()->findChild<MethodAmountFields*>();
        QTest::keyClicks(fields->field("cash"), "100");
        QTest::keyClicks(fields->field("bank"), "50.25");
        // Cash 100 plus bank 50.25 must show as a 150.25 total before the collection is sent.
        QCOMPARE(view.collectionDialog()->findChild<QLabel*>("paymentTotalValue")->text(), QString("150.25"));
        QTest::qWait(50);
        saveScreenshot(*view.collectionDialog(), "collection-dialog");
        QTest::mouseClick(view.collectionDialog()->findChild<QPushButton*>("collectDueButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(view.lastMessage(), QString("Collection completed successfully."), 10000);

        // The reloaded list shows every customer again until the search text changes.
        auto* search = view.findChild<QLineEdit*>("customerSearchField");
        // Clearing and then setting the same number changes the search text twice, which filters
        // the reloaded list down to the one card again.
        search->clear();
        search->setText("01999888777");
        card = view.findChild<QFrame*>("customerCard_01999888777");
        QVERIFY(card);
        // The opening due of 500 minus the 150.25 collected leaves 349.75.
        QCOMPARE(card->findChild<QLabel*>("customerDue")->text(), QString("Due: 349.75"));
        QTRY_COMPARE(view.historyEntries().size(), 1);
        QCOMPARE(view.historyEntries().first().value("action").toString(), QString("collect"));
        // The collect entry's record text carries the 150.25 total.
        QVERIFY(view.historyEntries().first().value("record").toString().contains("150.25"));
        QCOMPARE(view.findChildren<QFrame*>("historyEntry").size(), 1);
        QTest::qWait(100);
        saveScreenshot(view, "collected");
        view.resize(420, 800);
        QTest::qWait(50);
        saveScreenshot(view, "collected-narrow");

        const QMap<QString, double> after = methodTotals();
        // Only differences are checked, so whatever the demo shop already held on these methods
        // doesn't matter. Cash must rise by exactly 100 and bank by 50.25.
        QCOMPARE(after.value("cash") - before.value("cash"), 100.0);
        QCOMPARE(after.value("bank") - before.value("bank"), 50.25);
    }
};

QTEST_MAIN(TstCustomerDuesEndToEnd)
#include "tst_customer_dues_end_to_end.moc"
