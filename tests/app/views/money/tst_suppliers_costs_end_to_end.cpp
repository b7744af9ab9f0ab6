// The suppliers and other costs pages against the in-process local backend and its demo shop: part of a supplier's
// due is paid over cash and bank and the card shows the lower due; the supplier's invoice list opens over the frame
// and its back arrow returns; an other cost paid over two methods is found by its history id; the payment-method
// page's totals fell by all four amounts. CTest runs it offscreen; scripts/e2e-suppliers-costs.sh runs it on a real
// X display and keeps screenshots.
#include "end_to_end_fixture.h"
#include "shared/operation_step_log.h"
#include "ui/navigator.h"
#include "views/money/company_view.h"
#include "views/money/other_cost_view.h"
#include "views/purchases/company_invoice_list_view.h"
#include "views/widgets/method_amount_fields.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

namespace {

const e2e::Screenshots kShots("CORVANTA_SUPPLIERS_COSTS_SCREENSHOTS", "suppliers-costs-", 100);

} // namespace

class TstSuppliersCostsEndToEnd : public QObject
{
    Q_OBJECT
    std::unique_ptr<EndToEndFixture> m_fx;
    SupabaseClient* m_client = nullptr;

private slots:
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
        m_fx.reset();
        OperationStepLog::close();
    }

    void payASupplierOpenItsInvoicesAndAddACost()
    {
        const QMap<QString, double> before = m_fx->methodTotals();
        QVERIFY(before.contains("cash") && before.contains("bank"));

        // The frame: a stack of routes with the suppliers page at its bottom.
        QStackedWidget window;
        window.resize(1000, 800);
        Navigator navigator(&window);
        RouteNavigator::setInstance(&navigator);
        auto* companies = new CompanyView(m_client);
        navigator.push(companies);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY_WITH_TIMEOUT(!companies->isLoading(), 10000);

        // The demo supplier that is owed the most.
        Supplier owed;
        for (const Supplier& c : companies->allCompanies())
            if (c.due > owed.due)
                owed = c;
        const QString comid = owed.comid;
        const double due = owed.due;
        QVERIFY2(due > 200, "the demo shop owes a supplier more than 200");
        kShots.saveBothSizes(window, "suppliers");

        QFrame* card = companies->findChild<QFrame*>("companyCard_" + comid);
        QVERIFY(card);
        QTest::mouseClick(card->findChild<QPushButton*>("payDueButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(companies->paymentDialog() && companies->paymentDialog()->isVisible(), 10000);
        QDialog* dialog = companies->paymentDialog();
        auto* fields = dialog->findChild<MethodAmountFields*>();
        QTest::keyClicks(fields->field("cash"), "100");
        QTest::keyClicks(fields->field("bank"), "50.5");
        QCOMPARE(dialog->findChild<QLabel*>("payPaymentLine")->text(), QString("Payment = 150.50"));
        kShots.save(*dialog, "pay-dialog");
        QTest::mouseClick(dialog->findChild<QPushButton*>("payCompanyDueButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(companies->lastMessage(), QString("Company due payment successful."), 10000);
        QTRY_VERIFY(!companies->isPaying());
        card = companies->findChild<QFrame*>("companyCard_" + comid);
        QVERIFY(card);
        QCOMPARE(card->findChild<QLabel*>("companyDue")->text(),
                 "Due to this Company = " + QString::number(due - 150.5, 'f', 2));
        for (QDialog* message : companies->findChildren<QDialog*>("companyMessage"))
            message->close();
        kShots.save(window, "suppliers-paid");

        // The supplier's invoices over the frame; the back arrow returns to the page as it was.
        QTest::mouseClick(card->findChild<QPushButton*>("invoiceListButton"), Qt::LeftButton);
        auto* invoices = qobject_cast<CompanyInvoiceListView*>(navigator.top());
        QVERIFY(invoices);
        QTRY_VERIFY_WITH_TIMEOUT(!invoices->isLoading(), 10000);
        QVERIFY(!invoices->rows().isEmpty());
        for (const QVariantMap& row : invoices->rows())
            QCOMPARE(row.value("cname").toString(), owed.name);
        kShots.saveBothSizes(window, "invoices");
        QTest::mouseClick(invoices->findChild<QToolButton*>("invoiceBackButton"), Qt::LeftButton);
        QCOMPARE(navigator.top(), companies);
        RouteNavigator::setInstance(nullptr);

        // An other cost over two methods, then found by its history id.
        OtherCostView costs(m_client);
        QVERIFY(e2e::shown(costs));
        QTRY_VERIFY_WITH_TIMEOUT(!costs.isLoading(), 10000);
        QTest::mouseClick(costs.findChild<QPushButton*>("addCostButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(costs.addDialog() && costs.addDialog()->isVisible(), 10000);
        QDialog* add = costs.addDialog();
        QTest::keyClicks(add->findChild<QLineEdit*>("costNameField"), "Rahman Properties");
        QTest::keyClicks(add->findChild<QLineEdit*>("costMobileField"), "01900300300");
        QTest::keyClicks(add->findChild<QPlainTextEdit*>("costReasonField"), "Shop rent for December");
        auto* costFields = add->findChild<MethodAmountFields*>();
        QTest::keyClicks(costFields->field("cash"), "200");
        QTest::keyClicks(costFields->field("bank"), "75.25");
        kShots.save(*add, "add-cost-dialog");
        QTest::mouseClick(add->findChild<QPushButton*>("addCostRecordButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(costs.lastTitle() == "Success" && !costs.isSaving(), 10000);
        const QString prefix = "Cost record added successfully\n\nHistory ID: ";
        QVERIFY(costs.lastMessage().startsWith(prefix));
        const QString histId = costs.lastMessage().mid(prefix.size());
        QVERIFY(!histId.isEmpty());
        for (QDialog* message : costs.findChildren<QDialog*>("costMessage"))
            message->close();
        QTest::keyClicks(costs.findChild<QLineEdit*>("costSearchField"), histId);
        QCOMPARE(costs.shownRecords().size(), 1);
        QFrame* costCard = costs.findChild<QFrame*>("costCard_" + histId);
        QVERIFY(costCard);
        QCOMPARE(costCard->findChild<QLabel*>("costAmountBadge")->text(), QString("\u09F3 275.25"));
        QTest::mouseClick(costCard, Qt::LeftButton, {}, QPoint(8, 8));
        QVERIFY(costs.findChild<QFrame*>("costCard_" + histId)->findChild<QLabel*>("costDetails"));
        kShots.saveBothSizes(costs, "costs");

        const QMap<QString, double> after = m_fx->methodTotals();
        QCOMPARE(after.value("cash") - before.value("cash"), -300.0);
        QCOMPARE(after.value("bank") - before.value("bank"), -125.75);
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstSuppliersCostsEndToEnd)
#include "tst_suppliers_costs_end_to_end.moc"
