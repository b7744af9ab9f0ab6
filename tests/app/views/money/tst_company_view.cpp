// The suppliers page against the local backend's demo shop.

#include "client_backend_fixture.h"
#include "local_backend/local_store.h"

#include "shared/operation_step_log.h"
#include "ui/common/button_keys.h"
#include "ui/navigator.h"
#include "unfinished_operation.h"
#include "views/money/company_view.h"
#include "views/purchases/company_invoice_list_view.h"
#include "views/widgets/method_amount_fields.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>

// Drives CompanyView, the suppliers page, against a local backend seeded with a demo shop and a
// Bank payment method. It checks the supplier cards, search, paging, failed loads and the flow for
// paying a due. The helpers seed cli_company rows, read dues and method amounts back from the
// server, and count RPC calls by name, so a test can prove a step ran once, again or not at all.
// openPayment and pay drive one card's payment dialog and wait until neither paying nor loading is
// under way. Several tests inject errors or go offline part of the way through, then retry or
// reopen the page. They show that finished steps are not repeated and that a cut-short payment is
// finished later, but only by the same account.
class TstCompanyView : public QObject
{
    Q_OBJECT
    std::unique_ptr<ClientBackendFixture> fx;
    // Filled by startDemoShop in init and handed to stopDemoShop in cleanup; tests reach the
    // backend, its store and its call log through them.
    LocalBackend* server = nullptr;
    SupabaseClient* client = nullptr;
    localbackend::DemoShop shop;
    std::unique_ptr<CompanyView> view;

    // The row is inserted with bby 800 and then updated with due and bmp, so a test can give
    // either one as null, text or a huge number.
    void addCompany(const QString& comid, const QString& name, const QJsonValue& due, const QJsonValue& bmp = 1000)
    {
        server->insertRow("cli_company",
                          { { "won_uid", shop.uid }, { "comid", comid }, { "cname", name }, { "bby", 800 } });
        server->updateRows("cli_company", { { "won_uid", shop.uid }, { "comid", comid } },
                           { { "due", due }, { "bmp", bmp } });
    }

    double due(const QString& comid)
    {
        const QJsonArray rows = server->rows("cli_company", { { "won_uid", shop.uid }, { "comid", comid } });
        // Returns -1 when the supplier row is missing. No test expects -1, so a lost row fails the
        // comparison.
        return rows.isEmpty() ? -1 : rows.first().toObject().value("due").toDouble();
    }

    double methodAmount(const QString& key)
    {
        const QJsonArray rows = server->rows("client_payment_method", { { "uid", shop.uid }, { "method_key", key } });
        return rows.isEmpty() ? 0 : rows.first().toObject().value("amount").toDouble();
    }

    // Counts only rpc entries, so table writes with the same name are not included.
    int calls(const QString& name) const
    {
        int n = 0;
        for (const auto& r : server->callLog())
            if (r.kind == "rpc" && r.name == name)
                ++n;
        return n;
    }

    // Builds a fresh view, so a test can reopen the page as a new run would, and waits up to 10
    // seconds for its load.
    CompanyView& openView()
    {
        view = std::make_unique<CompanyView>(client);
        view->resize(1000, 760);
        view->show();
        // QTRY_VERIFY_WITH_TIMEOUT returns with no value on failure, which cannot compile in a
        // function returning CompanyView&. The lambda takes that return, so a timeout is recorded
        // as a failure and the view is still returned.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!view->isLoading(), 10000); }();
        return *view;
    }

    // Null when the supplier is filtered out or its card has not been built yet.
    QFrame* card(const QString& comid) { return view->findChild<QFrame*>("companyCard_" + comid); }

    // Returns nullptr when the card is missing, when it has no Pay Due button (its due is not
    // above zero), or when the dialog does not appear within 10 seconds.
    MethodAmountFields* openPayment(const QString& comid)
    {
        QFrame* c = card(comid);
        if (!c || !c->findChild<QPushButton*>("payDueButton"))
            return nullptr;
        QTest::mouseClick(c->findChild<QPushButton*>("payDueButton"), Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return view->paymentDialog() && view->paymentDialog()->isVisible(); }, 10000))
            return nullptr;
        return view->paymentDialog() ? view->paymentDialog()->findChild<MethodAmountFields*>() : nullptr;
    }

    /// Presses "Pay Due" and waits until the payment has ended (or was stopped by a check).
    void pay()
    {
        view->paymentDialog()->findChild<QPushButton*>("payCompanyDueButton")->click();
        // Waiting on both flags also covers a press refused by a check, where paying never starts,
        // and the reload that follows a success.
        QTRY_VERIFY_WITH_TIMEOUT(!view->isPaying() && !view->isLoading(), 10000);
    }

    // Reads one of the dialog's labels, such as the current due, the payment sum or the remaining
    // due.
    QString dialogLine(const char* name) { return view->paymentDialog()->findChild<QLabel*>(name)->text(); }

private slots:
    void init()
    {
        QVERIFY(ClientBackendFixture::startDemoShop(fx, server, client, shop));
        // Bank starts at amount 0; cash is not added here, so tests read its amount before paying
        // and compare differences.
        server->insertRow("client_payment_method",
                          { { "uid", shop.uid },
                            { "method_key", "bank" },
                            { "method_name", "Bank" },
                            { "amount", 0 },
                            { "count", 0 } });
    }
    void cleanup()
    {
        view.reset();
        ClientBackendFixture::stopDemoShop(fx, server, client);
        OperationStepLog::close();
    }

    void supplierTotalsAreReadOnce_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("shown");
        // Undefined leaves bmp and bby out of the row. A missing or null total shows as a bare 0,
        // while parsed text shows two places: 99.999 gives 100.00 and letters give 0.00.
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << "0";
        QTest::newRow("null") << QJsonValue() << "0";
        QTest::newRow("number") << QJsonValue(1234.5) << "1234.50";
        QTest::newRow("text of a number") << QJsonValue("99.999") << "100.00";
        QTest::newRow("letters") << QJsonValue("abc") << "0.00";
    }
    void supplierTotalsAreReadOnce()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, shown);
        QJsonObject row { { "comid", "acme" }, { "cname", "ACME" } };
        if (!value.isUndefined()) {
            row.insert("bmp", value);
            row.insert("bby", value);
        }
        const Supplier supplier = Supplier::fromRow(row);
        QCOMPARE(Supplier::totalText(supplier.mrpTotal), shown);
        QCOMPARE(Supplier::totalText(supplier.buyTotal), shown);
    }

    void supplierDue_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<double>("due");
        // The due is kept as parsed, not rounded: 100.456 stays 100.456, text is trimmed before
        // parsing, missing or letters give 0, and a negative value is kept.
        QTest::newRow("number") << QJsonValue(100.456) << 100.456;
        QTest::newRow("text of a number") << QJsonValue(" 250.5 ") << 250.5;
        QTest::newRow("missing") << QJsonValue() << 0.0;
        QTest::newRow("letters") << QJsonValue("abc") << 0.0;
        QTest::newRow("negative") << QJsonValue(-20) << -20.0;
    }
    void supplierDue()
    {
        QFETCH(QJsonValue, value);
        QFETCH(double, due);
        QCOMPARE(Supplier::fromRow({ { "comid", "acme" }, { "due", value } }).due, due);
    }

    void cardsShowTotalsAndADueOnlyAboveZero()
    {
        // ACME's bmp is null, which shows as a bare 0, while its bby of 800 shows as 800.00. New
        // Acme's null due and Zero Co's 0 get neither a due line nor Pay Due, but each keeps its
        // invoice list button.
        addCompany("acmelabs", "ACME Labs", 500, QJsonValue());
        addCompany("newacme", "New Acme", QJsonValue());
        addCompany("zeroco", "Zero Co", 0);
        openView();
        QFrame* acme = card("acmelabs");
        QVERIFY(acme);
        QCOMPARE(acme->findChild<QLabel*>("companyName")->text(), QString("ACME Labs"));
        QCOMPARE(acme->findChild<QLabel*>("companyMrp")->text(), QString("Total Mrp Price = 0"));
        QCOMPARE(acme->findChild<QLabel*>("companyBuy")->text(), QString("Total Buy Price = 800.00"));
        QCOMPARE(acme->findChild<QLabel*>("companyDue")->text(), QString("Due to this Company = 500.00"));
        QVERIFY(acme->findChild<QPushButton*>("payDueButton"));
        for (const char* comid : { "newacme", "zeroco" }) {
            QFrame* c = card(comid);
            QVERIFY(c);
            QVERIFY(!c->findChild<QLabel*>("companyDue"));
            QVERIFY(!c->findChild<QPushButton*>("payDueButton"));
            QVERIFY(c->findChild<QPushButton*>("invoiceListButton"));
        }
        // Ordered by name: the demo suppliers and these three.
        QStringList names;
        // The demo shop's own suppliers are in the list too, so only the order is compared, not
        // the names.
        for (const Supplier& c : view->allCompanies())
            names << c.name;
        QStringList sorted = names;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(names, sorted);
    }

    void aLongUnbrokenNameKeepsEveryCardWithinThePage()
    {
        // A 600-character name with no break point and a due of 1e300 are the widest content a
        // card gets here.
        addCompany("longname", QString(600, QLatin1Char('X')), 1e300);
        addCompany("acmelabs", "ACME Labs", 500);
        openView();
        QApplication::processEvents();
        QWidget* viewport = view->findChild<QScrollArea*>("companyList")->viewport();
        for (const char* id : { "longname", "acmelabs" }) {
            QFrame* c = card(id);
            QVERIFY2(c && c->width() <= viewport->width(), id);
            QPushButton* invoices = c->findChild<QPushButton*>("invoiceListButton");
            // The right edge of the invoice button, mapped into the viewport, must not pass the
            // viewport's width either.
            QVERIFY2(invoices->mapTo(viewport, QPoint(invoices->width(), 0)).x() <= viewport->width(), id);
        }
    }

    void searchIgnoresCaseAndAnEmptyResultIsNoEmptyShop()
    {
        addCompany("acmelabs", "ACME Labs", 500);
        addCompany("newacme", "New Acme", 0);
        openView();
        auto* search = view->findChild<QLineEdit*>("companySearchField");
        // The leading space is ignored and the match ignores case, so both suppliers whose names
        // contain acme are found; a card that was filtered out is not built.
        QTest::keyClicks(search, " acme");
        QCOMPARE(view->filteredCompanies().size(), 2);
        QVERIFY(card("acmelabs") && card("newacme") && !card("square"));
        search->clear();
        QTest::keyClicks(search, "zzz");
        QVERIFY(view->filteredCompanies().isEmpty());
        auto* body = view->findChild<QStackedWidget*>("companyBody");
        // An empty search result does not show noCompanyLabel; that label is kept for an account
        // with no suppliers at all.
        QVERIFY(body->currentWidget() != view->findChild<QLabel*>("noCompanyLabel"));
        search->clear();
        QCOMPARE(view->filteredCompanies().size(), view->allCompanies().size());
    }

    void aLongListIsReadWholeAndGrowsAsItIsScrolled()
    {
        // Ids and names are zero-padded to three digits, so the name order matches the numbers.
        for (int i = 0; i < 120; ++i)
            server->insertRow("cli_company",
                              { { "won_uid", shop.uid },
                                { "comid", QString("s%1").arg(i, 3, 10, QChar('0')) },
                                { "cname", QString("Supplier %1").arg(i, 3, 10, QChar('0')) } });
        openView();
        // 120 added plus the demo shop's suppliers make 123, all read in one load.
        QCOMPARE(view->allCompanies().size(), 123);
        // Only the first kWindowStep cards are built; scrolling to the bottom adds another
        // kWindowStep.
        QCOMPARE(view->cardCount(), int(CompanyView::kWindowStep));
        auto* list = view->findChild<QScrollArea*>("companyList");
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        QTRY_COMPARE(view->cardCount(), 2 * int(CompanyView::kWindowStep));
        // A search starts over from the first cards of what it found.
        QTest::keyClicks(view->findChild<QLineEdit*>("companySearchField"), "supplier 1");
        // supplier 1 matches Supplier 100 to 119, which is 20 suppliers. All 20 cards are built
        // because the window restarts at the start of the result.
        QCOMPARE(view->filteredCompanies().size(), 20); // Supplier 100 to 119
        QCOMPARE(view->cardCount(), 20);
    }

    void aFailedLoadSaysWhyInPlaceOfTheList()
    {
        openView();
        QVERIFY(!view->allCompanies().isEmpty());
        // Offline, the reload clears the list and shows the error label with its prefix. Refresh
        // stays enabled, and pressing it once back online loads the list again.
        server->setOffline(true);
        view->reload();
        QTRY_VERIFY_WITH_TIMEOUT(!view->isLoading(), 20000);
        QVERIFY(view->errorText().startsWith("Failed to load companies: "));
        QVERIFY(view->allCompanies().isEmpty());
        auto* body = view->findChild<QStackedWidget*>("companyBody");
        QCOMPARE(body->currentWidget(), view->findChild<QLabel*>("companyError"));
        QVERIFY(view->findChild<QPushButton*>("refreshCompaniesButton")->isEnabled());
        server->setOffline(false);
        view->findChild<QPushButton*>("refreshCompaniesButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!view->isLoading() && view->errorText().isEmpty(), 20000);
        QVERIFY(!view->allCompanies().isEmpty());
    }

    void anAccountWithoutSuppliersSaysSo()
    {
        // Deletes all of the shop's supplier rows, the demo ones included, through the backend's
        // store.
        server->store().deleteRows("cli_company", { { "won_uid", shop.uid } });
        openView();
        auto* body = view->findChild<QStackedWidget*>("companyBody");
        QCOMPARE(body->currentWidget(), view->findChild<QLabel*>("noCompanyLabel"));
    }

    void paymentChecks_data()
    {
        QTest::addColumn<QString>("cash");
        QTest::addColumn<QString>("bank");
        QTest::addColumn<QString>("message");
        // Empty fields and -50 or abc give no payable amount; 300 + 250 = 550 is more than the due
        // of 500.
        QTest::newRow("all empty") << ""
                                   << ""
                                   << "Please enter payment amount";
        QTest::newRow("negative and letters") << "-50"
                                              << "abc"
                                              << "Please enter payment amount";
        QTest::newRow("more than the due") << "300"
                                           << "250"
                                           << "Payment cannot be greater than company due.";
    }
    void paymentChecks()
    {
        QFETCH(QString, cash);
        QFETCH(QString, bank);
        QFETCH(QString, message);
        addCompany("acmelabs", "ACME Labs", 500);
        openView();
        MethodAmountFields* fields = openPayment("acmelabs");
        QVERIFY(fields);
        fields->field("cash")->setText(cash);
        fields->field("bank")->setText(bank);
        // Cleared so the counts below cover this press only.
        server->clearCallLog();
        pay();
        QCOMPARE(view->lastTitle(), QString("Warning"));
        QCOMPARE(view->lastMessage(), message);
        QVERIFY(view->paymentDialog() && view->paymentDialog()->isVisible());
        QCOMPARE(due("acmelabs"), 500.0);
        // No due payment or method booking was sent, and the dialog stays open for a correction.
        QCOMPARE(calls("pay_company_due") + calls("increment_client_payment_method"), 0);
    }

    void payingTheWholeDueBooksMoneyOutAndHidesPayDue()
    {
        addCompany("acmelabs", "ACME Labs", 500);
        openView();
        // Read before paying because the cash method's starting amount is not set by this test.
        const double cashBefore = methodAmount("cash");
        const double bankBefore = methodAmount("bank");
        MethodAmountFields* fields = openPayment("acmelabs");
        QVERIFY(fields);
        QCOMPARE(dialogLine("payCurrentDue"), QString("Current Due = 500.00"));
        fields->field("cash")->setText("300");
        fields->field("bank")->setText("200");
        // The payment line sums the fields, 300 + 200 = 500, and the remaining line is 500 - 500 =
        // 0.00.
        QCOMPARE(dialogLine("payPaymentLine"), QString("Payment = 500.00"));
        QCOMPARE(dialogLine("payRemainingLine"), QString("Remaining Due = 0.00"));
        pay();
        QCOMPARE(view->lastTitle(), QString("Success"));
        QCOMPARE(view->lastMessage(), QString("Company due payment successful."));
        QCOMPARE(due("acmelabs"), 0.0);
        QCOMPARE(methodAmount("cash"), cashBefore - 300);
        QCOMPARE(methodAmount("bank"), bankBefore - 200);
        QVERIFY(card("acmelabs"));
        // The card is rebuilt with a due of 0, so Pay Due is gone.
        QVERIFY(!card("acmelabs")->findChild<QPushButton*>("payDueButton"));
        QVERIFY(!view->paymentDialog() || !view->paymentDialog()->isVisible());
    }

    /// A scanner's code that reaches the focused "Pay Due" (13 digits 8 ms apart, then its Enter) pays nothing; the
    /// Enter that follows alone pays, once.
    void aScanEndingAtPayDuePaysNothing()
    {
        // Installs the button key handling on the application, which tells the scanner's rapid
        // keys and their Enter apart from a lone Enter.
        ButtonKeys::install(*qApp);
        addCompany("acmelabs", "ACME Labs", 500);
        openView();
        MethodAmountFields* fields = openPayment("acmelabs");
        QVERIFY(fields);
        fields->field("cash")->setText("10");
        auto* payDue = view->paymentDialog()->findChild<QPushButton*>("payCompanyDueButton");
        payDue->setFocus();
        QSignalSpy pressed(payDue, &QPushButton::clicked);
        server->clearCallLog();
        QTest::keyClicks(payDue, "8901234567893", Qt::NoModifier, 8);
        QTest::keyClick(payDue, Qt::Key_Return);
        // Neither the digits nor the Return that ends them click the button, so nothing is paid
        // and the dialog stays open.
        QCOMPARE(pressed.size(), 0);
        QVERIFY(!view->isPaying());
        QVERIFY(view->paymentDialog()->isVisible());

        QTest::keyClick(payDue, Qt::Key_Return);
        QCOMPARE(pressed.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!view->isPaying() && !view->isLoading(), 10000);
        QCOMPARE(view->lastMessage(), QString("Company due payment successful."));
        QCOMPARE(calls("pay_company_due"), 1);
        // The lone Return pays 10 once: 500 - 10 = 490.
        QCOMPARE(due("acmelabs"), 490.0);
    }

    void aDueOfThreeDecimalsIsPaidAtTwo()
    {
        addCompany("acmelabs", "ACME Labs", 100.456);
        openView();
        MethodAmountFields* fields = openPayment("acmelabs");
        QVERIFY(fields);
        // A due of 100.456 is shown as 100.46, and paying 100.46 leaves 0, not -0.004.
        QCOMPARE(dialogLine("payCurrentDue"), QString("Current Due = 100.46"));
        fields->field("cash")->setText("100.46");
        pay();
        QCOMPARE(view->lastMessage(), QString("Company due payment successful."));
        QCOMPARE(due("acmelabs"), 0.0);
    }

    void aDueLoweredElsewhereIsPaidFromWhatIsLeft()
    {
        addCompany("acmelabs", "ACME Labs", 500);
        openView();
        MethodAmountFields* fields = openPayment("acmelabs");
        QVERIFY(fields);
        // Another computer pays 300 of it after the dialog opened.
        server->updateRows("cli_company", { { "won_uid", shop.uid }, { "comid", "acmelabs" } }, { { "due", 200 } });
        // 300 is refused against the fresh 200, so the check reads the server's due at the moment
        // of paying, not the 500 on the card.
        fields->field("cash")->setText("300");
        server->clearCallLog();
        pay();
        QCOMPARE(view->lastTitle(), QString("Warning"));
        QCOMPARE(view->lastMessage(), QString("Payment cannot be greater than company due."));
        QCOMPARE(due("acmelabs"), 200.0);
        // The refusal booked nothing.
        QCOMPARE(calls("increment_client_payment_method"), 0);
        fields->field("cash")->setText("150");
        pay();
        QCOMPARE(view->lastMessage(), QString("Company due payment successful."));
        // 200 - 150, not the 500 the card showed minus 150.
        QCOMPARE(due("acmelabs"), 50.0);
    }

    void aRetryAfterAPartWayFailureLowersAndBooksOnce()
    {
        addCompany("acmelabs", "ACME Labs", 500);
        openView();
        const double cashBefore = methodAmount("cash");
        const double bankBefore = methodAmount("bank");
        MethodAmountFields* fields = openPayment("acmelabs");
        QVERIFY(fields);
        fields->field("cash")->setText("100");
        fields->field("bank")->setText("50");
        // The due goes down and the first booking goes through; the second fails.
        server->injectError("increment_client_payment_method", "bank link down", 503, 2);
        pay();
        QCOMPARE(view->lastTitle(), QString("Payment Failed"));
        QVERIFY(view->lastMessage().contains("bank link down"));
        QCOMPARE(due("acmelabs"), 350.0);
        QCOMPARE(methodAmount("cash"), cashBefore - 100);
        QCOMPARE(methodAmount("bank"), bankBefore);
        // The dialog stays with its amounts, now fixed to this payment.
        QVERIFY(view->paymentDialog() && view->paymentDialog()->isVisible());
        // The amounts are now fixed, so the retry books exactly the missing bank share.
        QVERIFY(fields->isLocked());
        server->clearInjections();
        pay();
        QCOMPARE(view->lastMessage(), QString("Company due payment successful."));
        // The due stays 350, not 200, and cash is not taken again; only bank drops by 50.
        QCOMPARE(due("acmelabs"), 350.0);
        QCOMPARE(methodAmount("cash"), cashBefore - 100);
        QCOMPARE(methodAmount("bank"), bankBefore - 50);
    }

    void aFailureOfTheDueStepThatMayHaveLandedIsRetriedWithItsKey()
    {
        addCompany("acmelabs", "ACME Labs", 500);
        openView();
        MethodAmountFields* fields = openPayment("acmelabs");
        QVERIFY(fields);
        fields->field("cash")->setText("100");
        // A 504 leaves open whether the due step landed, so the fields lock. The retry ends at 500
        // - 100 = 400, which means the step counted once.
        server->injectError("pay_company_due", "gateway time-out", 504);
        pay();
        QCOMPARE(view->lastTitle(), QString("Payment Failed"));
        QVERIFY(fields->isLocked());
        server->clearInjections();
        pay();
        QCOMPARE(view->lastMessage(), QString("Company due payment successful."));
        QCOMPARE(due("acmelabs"), 400.0);
    }

    void aFailedReadOfTheDueLeavesTheAmountsFree()
    {
        addCompany("acmelabs", "ACME Labs", 500);
        openView();
        MethodAmountFields* fields = openPayment("acmelabs");
        QVERIFY(fields);
        fields->field("cash")->setText("100");
        // Offline, the due cannot be read and nothing is sent, so the payment is not yet fixed.
        server->setOffline(true);
        pay();
        QCOMPARE(view->lastTitle(), QString("Payment Failed"));
        QCOMPARE(due("acmelabs"), 500.0);
        // Nothing was sent: the amounts may still be changed, and the payment made is the changed one.
        QVERIFY(!fields->isLocked());
        server->setOffline(false);
        fields->field("cash")->setText("60");
        pay();
        QCOMPARE(view->lastMessage(), QString("Company due payment successful."));
        // The changed amount is what is paid: 500 - 60 = 440.
        QCOMPARE(due("acmelabs"), 440.0);
    }

    void aPaymentCutShortByAClosedProgramIsFinishedByTheNextPage()
    {
        addCompany("acmelabs", "ACME Labs", 500);
        openView();
        const double cashBefore = methodAmount("cash");
        const double bankBefore = methodAmount("bank");
        MethodAmountFields* fields = openPayment("acmelabs");
        QVERIFY(fields);
        fields->field("cash")->setText("100");
        fields->field("bank")->setText("50");
        server->injectError("increment_client_payment_method", "bank link down", 503, 2);
        pay();
        QCOMPARE(due("acmelabs"), 350.0);
        QCOMPARE(methodAmount("bank"), bankBefore);
        // The program ends here (closed or killed); the next run's page finishes the payment on its own.
        view.reset();
        OperationStepLog::close();
        server->clearInjections();
        server->clearCallLog();
        openView();
        // The new page resumes on its own: bank drops by 50, and the due and cash stay as they
        // were.
        QTRY_COMPARE_WITH_TIMEOUT(methodAmount("bank"), bankBefore - 50, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!view->isPaying() && !view->isLoading(), 10000);
        QCOMPARE(due("acmelabs"), 350.0);
        QCOMPARE(methodAmount("cash"), cashBefore - 100);
        // The due step had already landed, so the resumed payment does not call pay_company_due
        // again.
        QCOMPARE(calls("pay_company_due"), 0);
        QCOMPARE(view->findChild<QFrame*>("companyCard_acmelabs")->findChild<QLabel*>("companyDue")->text(),
                 QString("Due to this Company = 350.00"));
        // Finished once: a third run books nothing more.
        view.reset();
        openView();
        // The log was cleared before the second run, so its one bank booking is the only increment
        // call; the third run added none.
        QCOMPARE(calls("increment_client_payment_method"), 1);
        // A payment another account left on this computer is not this account's to finish.
        view.reset();
        // Records a company-pay entry of bank 20 for acmelabs under another account, which this
        // account's page must leave untouched.
        unfinished::leave("company-pay", "another-account", { "acmelabs", { { "bank", 20 } }, 20, {} });
        openView();
        // A fixed wait, since the check is that nothing happens in that time.
        QTest::qWait(200); // time to resume, were it this account's: nothing may be booked
        QVERIFY(!view->isPaying());
        QCOMPARE(calls("increment_client_payment_method"), 1);
        QCOMPARE(methodAmount("bank"), bankBefore - 50);
    }

    void anotherSuppliersUnfinishedPaymentIsFinishedBeforeANewOne()
    {
        addCompany("acmelabs", "ACME Labs", 500);
        addCompany("orion", "Orion Pharma", 300);
        openView();
        const double cashBefore = methodAmount("cash");
        const double bankBefore = methodAmount("bank");
        MethodAmountFields* fields = openPayment("acmelabs");
        QVERIFY(fields);
        fields->field("cash")->setText("100");
        fields->field("bank")->setText("50");
        server->injectError("increment_client_payment_method", "bank link down", 503, 2);
        pay();
        QCOMPARE(view->lastTitle(), QString("Payment Failed"));
        server->clearInjections();
        // Closing the dialog leaves ACME's bank share unfinished, and Orion's dialog then opens
        // unlocked.
        view->paymentDialog()->findChild<QPushButton*>("closePayDialogButton")->click();
        fields = openPayment("orion");
        QVERIFY(fields && !fields->isLocked());
        fields->field("cash")->setText("30");
        pay();
        // Paying Orion first finishes ACME's bank 50 and then books Orion's 30, so cash drops by
        // 100 + 30 = 130 and bank by 50.
        QCOMPARE(view->lastMessage(), QString("Company due payment successful."));
        // ACME's bank share is booked, not dropped, and each payment counts once.
        QCOMPARE(due("acmelabs"), 350.0);
        QCOMPARE(due("orion"), 270.0);
        QCOMPARE(methodAmount("cash"), cashBefore - 130);
        QCOMPARE(methodAmount("bank"), bankBefore - 50);
    }

    void invoiceListOpensOverTheFrameForExactlyThatName()
    {
        addCompany("acmelabs", "ACME Labs", 0);
        // Three invoices whose supplier names differ from the card's only by a suffix or by case;
        // only the exact name is expected in the list.
        for (const char* name : { "ACME Labs", "ACME Labs Ltd", "acme labs" })
            server->insertRow("cli_invoice",
                              { { "won_uid", shop.uid },
                                { "date", "2026-12-01" },
                                { "inv_id", QString("INV-") + name },
                                { "cname", name },
                                { "item_name", "Napa" } });
        QStackedWidget stack;
        // The navigator over the stack is made the current RouteNavigator, so the invoice button's
        // push lands here; the frame is pushed first, so popping the list returns to it.
        Navigator navigator(&stack);
        RouteNavigator::setInstance(&navigator);
        openView();
        auto* frame = new QWidget;
        navigator.push(frame);
        QTest::mouseClick(card("acmelabs")->findChild<QPushButton*>("invoiceListButton"), Qt::LeftButton);
        // The invoice list is the page now on top, pushed over the frame.
        auto* list = qobject_cast<CompanyInvoiceListView*>(navigator.top());
        QVERIFY(list);
        QCOMPARE(list->companyName(), QString("ACME Labs"));
        QTRY_VERIFY_WITH_TIMEOUT(!list->isLoading(), 10000);
        QCOMPARE(list->rows().size(), 1);
        QCOMPARE(list->rows().first().value("inv_id").toString(), QString("INV-ACME Labs"));
        QVERIFY(navigator.pop());
        QCOMPARE(navigator.top(), frame);
        // Resets the global navigator so later tests do not reach this stack once it is destroyed.
        RouteNavigator::setInstance(nullptr);
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstCompanyView)
#include "tst_company_view.moc"
