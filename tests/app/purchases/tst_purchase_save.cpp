// The purchase page's payment split and save against the in-process local backend and its demo shop ("Cash" and
// "Bank"): the split dialog on the page, the bookings, and a save failing at each of its steps and finished by Save
// again, counted on the backend: the stock and the supplier's due applied once, each method booked once, one
// invoice row.
#include "client_backend_fixture.h"
#include "common/sqlite_db.h"
#include "db/all_item_db.h"
#include "db/line_list_store.h"
#include "local_backend/local_backend.h"
#include "mock_clock.h"
#include "platform/preferences.h"
#include "purchase_page_steps.h"
#include "purchases/purchase_backend.h"
#include "save_failures.h"
#include "shared/operation_step_log.h"
#include "shop_rows.h"
#include "ui/common/message_dialog.h"
#include "ui/common/snack_bar.h"
#include "views/purchases/stock_update_view.h"
#include "views/widgets/payment_method_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

using purchasepage::line;

} // namespace

// Drives a real StockUpdateView through its widgets, found by object name, and checks the results
// as rows on the local backend; each test starts from a fresh demo shop built in init().
class TstPurchaseSave : public QObject
{
    Q_OBJECT
    std::unique_ptr<ClientBackendFixture> m_fx;
    localbackend::LocalBackend* m_server = nullptr;
    backend::SupabaseClient* m_client = nullptr;
    localbackend::DemoShop m_shop;
    std::unique_ptr<Preferences> m_prefs;
    // Left null unless a test needs a fixed date; build() then passes the real clock, so a test
    // must create it before calling build().
    std::unique_ptr<MockClock> m_clock;
    std::unique_ptr<StockUpdateView> m_view;

    // Builds and shows the page with a purchase backend over m_client, the preferences and the
    // clock. Tests fill the line store and set the current company before calling it. The wait for
    // exposure lets clicks reach the widgets.
    void build()
    {
        m_view = std::make_unique<StockUpdateView>(std::make_unique<SupabasePurchaseBackend>(m_client), m_prefs.get(),
                                                   m_clock ? static_cast<const Clock&>(*m_clock) : Clock::real());
        m_view->resize(1000, 800);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }
    QLineEdit* edit(const char* name) { return purchasepage::edit(m_view.get(), name); }
    void type(const char* name, const QString& text) { purchasepage::type(m_view.get(), name, text); }
    MessageDialog* visibleDialog(const QString& title) { return purchasepage::visibleDialog(m_view.get(), title); }
    PaymentMethodDialog* openMethodDialog() { return purchasepage::openMethodDialog(m_view.get()); }
    QString snack() { return purchasepage::snack(m_view.get()); }
    double methodAmount(const QString& key) { return shoprows::methodAmount(*m_server, m_shop.uid, key); }
    QJsonObject item(const QString& id) { return shoprows::item(*m_server, m_shop.uid, id); }
    // Due on the supplier row keyed "acmepharma", or -1 when that row is missing, so a save that
    // never wrote the supplier fails the comparisons against 50 or 40 instead of passing as 0.
    double supplierDue()
    {
        const QJsonArray rows = m_server->rows("cli_company", { { "won_uid", m_shop.uid }, { "comid", "acmepharma" } });
        return rows.isEmpty() ? -1 : rows.first().toObject().value("due").toDouble();
    }
    // A failed save followed by a successful one must still leave exactly one row for A-77.
    int invoiceRows()
    {
        return m_server->rows("cli_invoice", { { "won_uid", m_shop.uid }, { "inv_id", "A-77" } }).size();
    }

    /// Two lines of one supplier worth 1,050 at MRP, 1000 invoiced, 50 adjusted, 900 paid as Cash 500 and Bank 400.
    void preparePurchase()
    {
        StockUpdateDB::insertItem(line("alpha", "4", "200"));
        StockUpdateDB::insertItem(line("beta", "2.5", "100"));
        m_prefs->setString("purchase_current_company", "Acme Pharma");
        build();
        type("purchaseTotalBuyPrice", "1000");
        type("purchaseAdjustAmount", "50");
        type("purchasePaidAmount", "500");
        type("purchaseInvoiceId", "A-77");
        // The dialog opens with the paid 500 already under Cash, so only Bank needs a value.
        PaymentMethodDialog* d = openMethodDialog();
        QVERIFY(d);
        d->findChild<QLineEdit*>("methodInput_bank")->setText("400");
        d->findChild<QPushButton*>("dialogOk")->click();
        // Paid becomes 500 + 400 = 900 and due 1000 − 50 − 900 = 50; with two methods holding
        // amounts the label reads "Multiple".
        QCOMPARE(edit("purchasePaidAmount")->text(), QString("900.0"));
        QCOMPARE(edit("purchaseDue")->text(), QString("50.00"));
        QCOMPARE(m_view->methodLabel(), QString("Multiple"));
    }

    // Clicks Save and accepts the confirmation. It then waits up to ten seconds for either the
    // saved dialog and success snack or a failure snack. It returns only once the page reports no
    // save running, so the next click or check sees a settled page.
    void pressSave(bool expectSaved)
    {
        QTest::mouseClick(m_view->findChild<QPushButton*>("purchaseSaveButton"), Qt::LeftButton);
        MessageDialog* confirm = nullptr;
        QTRY_VERIFY((confirm = visibleDialog("Confirm Purchase")) != nullptr);
        confirm->accept();
        if (expectSaved) {
            MessageDialog* saved = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((saved = visibleDialog("Invoice Saved")) != nullptr, 10000);
            saved->accept();
            QTRY_COMPARE(snack(), QString("✅ Purchase saved successfully."));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(snack().startsWith("Purchase saved failed.: "), 10000);
        }
        QTRY_VERIFY(!m_view->isSaveBusy());
    }

private slots:
    void init()
    {
        // Each test gets its own demo shop and local backend; m_server and m_client are set from
        // m_fx and are not used after cleanup() resets it.
        QVERIFY(ClientBackendFixture::startDemoShop(m_fx, m_server, m_client, m_shop));
        m_prefs = std::make_unique<Preferences>(m_fx->env.path() + "/page-prefs.json");
        // Lines left in the purchase line store by an earlier test are removed before any page is
        // built.
        StockUpdateDB::clearAll();
        // The demo shop's second method (seeded with its past sales, which these tests do without).
        shoprows::ensureBankMethod(*m_server, m_shop.uid);
        // Starting stock is alpha 10 and beta 0, so a saved purchase of 4 and 2.5 leaves 14 and
        // 2.5.
        shoprows::addStockedItems(*m_server, m_shop.uid, { { "alpha", 10 }, { "beta", 0 } });
    }
    void cleanup()
    {
        // The view is released first, while the preferences, clock and client it was given still
        // exist; the logs and stores close next, and the fixture, which owns the backend, goes
        // last.
        m_view.reset();
        m_clock.reset();
        OperationStepLog::close();
        StockUpdateDB::store().close();
        AllItemDB::close();
        m_prefs.reset();
        m_fx.reset();
    }

    void splitDialogOnThePage()
    {
        StockUpdateDB::insertItem(line("alpha", "4", "30"));
        build();
        type("purchaseTotalBuyPrice", "1000");
        type("purchaseAdjustAmount", "50");
        type("purchasePaidAmount", "500");
        PaymentMethodDialog* d = openMethodDialog();
        QVERIFY(d);
        QCOMPARE(d->findChild<QLineEdit*>("methodInput_cash")->text(), QString("500.0"));
        QCOMPARE(d->findChild<QLineEdit*>("methodInput_bank")->text(), QString());
        // Cash holds the paid 500 and Bank is empty; 1000 less 50 leaves 950 to pay, and the split
        // falls short of it, so the error label shows.
        QVERIFY(!d->findChild<QLabel*>("dialogError")->isHidden());
        // OK is taken even with the error shown: paid stays 500 and due becomes 950 − 500 = 450,
        // with Cash the only method.
        d->findChild<QPushButton*>("dialogOk")->click();
        QCOMPARE(edit("purchasePaidAmount")->text(), QString("500.0"));
        QCOMPARE(edit("purchaseDue")->text(), QString("450.00"));
        QCOMPARE(m_view->methodLabel(), QString("Cash"));
        QCOMPARE(m_view->findChild<QPushButton*>("purchaseMethodButton")->text(),
                 QString("Method: Paid by: Cash 500.0"));

        d = openMethodDialog();
        // Adding Bank 450 makes the split 500 + 450 = 950.000, the full amount to pay, which hides
        // the error and brings due to 0.
        d->findChild<QLineEdit*>("methodInput_bank")->setText("450");
        QCOMPARE(d->findChild<QLabel*>("dialogPaymentTotal")->text(), QString("950.000"));
        QVERIFY(d->findChild<QLabel*>("dialogError")->isHidden());
        d->findChild<QPushButton*>("dialogOk")->click();
        QCOMPARE(edit("purchasePaidAmount")->text(), QString("950.0"));
        QCOMPARE(edit("purchaseDue")->text(), QString("0"));
        QCOMPARE(m_view->methodLabel(), QString("Multiple"));

        // Cancel changes nothing.
        d = openMethodDialog();
        d->findChild<QLineEdit*>("methodInput_bank")->setText("100");
        d->findChild<QPushButton*>("dialogCancel")->click();
        // The split is still the Cash 500 and Bank 450 confirmed before, not the 100 typed.
        QCOMPARE(m_view->paymentSplit(), (PaymentSplit { { "cash", 500 }, { "bank", 450 } }));
    }

    void savedPurchaseBooksEachMethod()
    {
        // Balances are read before the save, so the checks below measure only what this save
        // booked.
        const double cash = methodAmount("cash");
        const double bank = methodAmount("bank");
        // The clock must exist before preparePurchase builds the page; the invoice date checked
        // below is this clock's day.
        m_clock = std::make_unique<MockClock>(QDateTime(QDate(2026, 2, 3), QTime(23, 50)));
        preparePurchase();
        pressSave(true);
        QCOMPARE(item("alpha").value("htl").toDouble(), 14.0);
        QCOMPARE(item("beta").value("htl").toDouble(), 2.5);
        QCOMPARE(supplierDue(), 50.0);
        // A purchase books money out: each method falls by its own part of the split, 500 and 400.
        QCOMPARE(methodAmount("cash"), cash - 500);
        QCOMPARE(methodAmount("bank"), bank - 400);
        QCOMPARE(invoiceRows(), 1);
        // The invoice is dated by the page's clock.
        const QJsonArray invoice = m_server->rows("cli_invoice", { { "won_uid", m_shop.uid }, { "inv_id", "A-77" } });
        QCOMPARE(invoice.first().toObject().value("date").toString(), QString("2026-02-03"));
        // After a successful save the page resets: method back to Cash, split empty, current
        // company dropped from the preferences and no purchase steps left in the step log.
        QCOMPARE(m_view->methodLabel(), QString("Cash"));
        QVERIFY(m_view->paymentSplit().isEmpty());
        QVERIFY(!m_prefs->contains("purchase_current_company"));
        QVERIFY(OperationStepLog::ids("purchase@" + m_shop.uid).isEmpty());
    }

    void anUnconfirmedSplitBooksNothing()
    {
        const double cash = methodAmount("cash");
        StockUpdateDB::insertItem(line("alpha", "4", "30", "100"));
        m_prefs->setString("purchase_current_company", "Acme Pharma");
        build();
        type("purchasePaidAmount", "60");
        type("purchaseInvoiceId", "A-77");
        m_server->clearCallLog();
        // No split was confirmed in the dialog, so no method is booked, yet the supplier's due of
        // 40 and the invoice are still written.
        pressSave(true);
        QCOMPARE(methodAmount("cash"), cash);
        QCOMPARE(supplierDue(), 40.0);
        QCOMPARE(invoiceRows(), 1);
    }

    // Each row from savefailures names where the save is made to fail, with "apply_stock_action2"
    // as the stock step, and whether the stock was applied by then.
    void failureThenSaveAgain_data() { savefailures::addRows("apply_stock_action2", true); }
    void failureThenSaveAgain()
    {
        QFETCH(QString, where);
        QFETCH(bool, stockApplied);
        const double cash = methodAmount("cash");
        const double bank = methodAmount("bank");
        preparePurchase();
        // When inject has no server step to fail for a row, the local line database is made
        // read-only, so the save fails on its own local write instead.
        if (!savefailures::inject(*m_server, where))
            StockUpdateDB::database().exec("PRAGMA query_only = ON");
        pressSave(false);
        // The line list is locked exactly when the stock already went out, and both lines stay for
        // the second Save.
        QCOMPARE(m_view->isListReadOnly(), stockApplied);
        QCOMPARE(m_view->lineRows().size(), 2);
        QCOMPARE(item("alpha").value("htl").toDouble(), stockApplied ? 14.0 : 10.0);

        m_server->clearInjections();
        StockUpdateDB::database().exec("PRAGMA query_only = OFF");
        pressSave(true);
        // However far the first attempt got, the stock, due, each method and the invoice are
        // applied once.
        QCOMPARE(item("alpha").value("htl").toDouble(), 14.0);
        QCOMPARE(item("beta").value("htl").toDouble(), 2.5);
        QCOMPARE(supplierDue(), 50.0);
        QCOMPARE(methodAmount("cash"), cash - 500);
        QCOMPARE(methodAmount("bank"), bank - 400);
        QCOMPARE(invoiceRows(), 1);
        // The successful save empties and unlocks the list and leaves no steps in the log.
        QVERIFY(m_view->lineRows().isEmpty());
        QVERIFY(!m_view->isListReadOnly());
        QVERIFY(OperationStepLog::ids("purchase@" + m_shop.uid).isEmpty());
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstPurchaseSave)
#include "tst_purchase_save.moc"
