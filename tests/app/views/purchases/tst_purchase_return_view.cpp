// The purchase return page against the in-process demo shop ("Cash" and "Bank"): the split following Paid Amount,
// the split dialog's limits, the negated save with the money received booked, the literal search, the pick that
// opens at once, the page's own supplier preference, and a save failing at each step finished by Save again.
#include "client_backend_fixture.h"
#include "common/sqlite_db.h"
#include "db/all_item_db.h"
#include "db/line_list_store.h"
#include "fake_purchase_backend.h"
#include "local_backend/local_backend.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "purchase_page_steps.h"
#include "save_failures.h"
#include "shared/item_record.h"
#include "shared/operation_step_log.h"
#include "shop_rows.h"
#include "ui/common/message_dialog.h"
#include "ui/common/snack_bar.h"
#include "views/purchases/purchase_return_view.h"
#include "views/widgets/item_card.h"
#include "views/widgets/payment_method_dialog.h"
#include "views/widgets/stock_update_dialog_panel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

using purchasepage::line;

// Builds one search answer for the fake backend; htl comes in as a QJsonValue so tests can give a
// fractional stock (7.5) or a whole one (3), and every row carries supplier "Acme Pharma".
QJsonObject searchRow(const QString& id, const QJsonValue& htl)
{
    return {
        { "item_id", id },
        { "htl", htl },
        { "jfx", "" },
        { "data",
          QJsonObject {
              { "isr", id }, { "ans", id }, { "dpr", 30 }, { "sfx", 20 }, { "hal", 0 }, { "bbg", "Acme Pharma" } } }
    };
}

} // namespace

class TstPurchaseReturnView : public QObject
{
    Q_OBJECT
    std::unique_ptr<ClientBackendFixture> m_fx;
    // Set by startDemoShop in init; the row lookups below read and change this backend's tables
    // directly.
    localbackend::LocalBackend* m_server = nullptr;
    backend::SupabaseClient* m_client = nullptr;
    // Its uid scopes every row read or written by the helpers below.
    localbackend::DemoShop m_shop;
    // Reset in each init; build(true) hands the page a pointer to it, so the searches, reads and
    // stock actions it records can be checked afterwards.
    FakePurchaseBackend m_fake;
    std::unique_ptr<Preferences> m_prefs;
    // Reset first in cleanup, so the page is destroyed before the stores and logs it uses are
    // closed.
    std::unique_ptr<PurchaseReturnView> m_view;

    // With fake the page borrows m_fake, which stays owned by the test; otherwise the page takes
    // ownership of a new SupabasePurchaseBackend. Lines inserted before this call are what the
    // page loads.
    void build(bool fake = false)
    {
        m_view = fake ? std::make_unique<PurchaseReturnView>(&m_fake, m_prefs.get(), Clock::real())
                      : std::make_unique<PurchaseReturnView>(std::make_unique<SupabasePurchaseBackend>(m_client),
                                                             m_prefs.get(), Clock::real());
        m_view->resize(1000, 800);
        m_view->show();
        QTRY_VERIFY_WITH_TIMEOUT(m_view->isLoaded(), 10000);
    }
    QLineEdit* edit(const char* name) { return purchasepage::edit(m_view.get(), name); }
    void type(const char* name, const QString& text) { purchasepage::type(m_view.get(), name, text); }
    MessageDialog* visibleDialog(const QString& title) { return purchasepage::visibleDialog(m_view.get(), title); }
    PaymentMethodDialog* openMethodDialog() { return purchasepage::openMethodDialog(m_view.get()); }
    QString snack() { return purchasepage::snack(m_view.get()); }
    double methodAmount(const QString& key) { return shoprows::methodAmount(*m_server, m_shop.uid, key); }
    QJsonObject item(const QString& id) { return shoprows::item(*m_server, m_shop.uid, id); }
    // Returns an empty object when acmepharma has no row, so value("due") then reads as 0.
    QJsonObject supplier()
    {
        const QJsonArray rows = m_server->rows("cli_company", { { "won_uid", m_shop.uid }, { "comid", "acmepharma" } });
        return rows.isEmpty() ? QJsonObject() : rows.first().toObject();
    }
    // Only invoice "R-9" is counted, so a count of 1 shows that retries did not save a second
    // invoice.
    QJsonArray invoices() { return m_server->rows("cli_invoice", { { "won_uid", m_shop.uid }, { "inv_id", "R-9" } }); }
    // Only a success snack, which starts with "✅", is preceded by the "Invoice Saved" dialog; a
    // failure goes straight to the snack.
    void pressSave(const QString& expectSnack)
    {
        QTest::mouseClick(m_view->findChild<QPushButton*>("purchaseSaveButton"), Qt::LeftButton);
        MessageDialog* confirm = nullptr;
        QTRY_VERIFY((confirm = visibleDialog("Confirm Purchase Return")) != nullptr);
        confirm->accept();
        if (expectSnack.startsWith("✅")) {
            MessageDialog* saved = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((saved = visibleDialog("Invoice Saved")) != nullptr, 10000);
            saved->accept();
        }
        QTRY_VERIFY_WITH_TIMEOUT(snack().startsWith(expectSnack), 10000);
        QTRY_VERIFY(!m_view->isSaveBusy());
    }
    /// Two lines of one supplier (2.5 and 5), 102.5 invoiced, 90 received as Cash 40 and Bank 50: Due 12.5.
    void prepareReturn()
    {
        PurchReturnDb::insertItem(line("alpha", "2.5", "30"));
        PurchReturnDb::insertItem(line("beta", "5", "10"));
        m_prefs->setString("purchase_return_current_company", "Acme Pharma");
        build();
        type("purchaseTotalBuyPrice", "102.5");
        type("purchaseInvoiceId", "R-9");
        PaymentMethodDialog* d = openMethodDialog();
        QVERIFY(d);
        d->findChild<QLineEdit*>("methodInput_cash")->setText("40");
        d->findChild<QLineEdit*>("methodInput_bank")->setText("50");
        d->findChild<QPushButton*>("dialogOk")->click();
        QCOMPARE(edit("purchasePaidAmount")->text(), QString("90.00"));
        QCOMPARE(edit("purchaseDue")->text(), QString("12.50"));
        QCOMPARE(m_view->methodLabel(), QString("Multiple"));
    }

private slots:
    // Each slot gets a demo shop with a "bank" method, items alpha (stock 10) and beta (stock 6),
    // empty line stores and a fresh fake backend.
    void init()
    {
        QVERIFY(ClientBackendFixture::startDemoShop(m_fx, m_server, m_client, m_shop));
        m_prefs = std::make_unique<Preferences>(m_fx->env.path() + "/page-prefs.json");
        PurchReturnDb::store().clearAll();
        StockUpdateDB::clearAll();
        m_fake = FakePurchaseBackend();
        m_fake.owner = m_shop.uid;
        m_fake.paymentClient = m_client;
        shoprows::ensureBankMethod(*m_server, m_shop.uid);
        shoprows::addStockedItems(*m_server, m_shop.uid, { { "alpha", 10 }, { "beta", 6 } });
    }
    void cleanup()
    {
        m_view.reset();
        OperationStepLog::close();
        PurchReturnDb::store().close();
        StockUpdateDB::store().close();
        AllItemDB::close();
        m_prefs.reset();
        m_fx.reset();
    }

    // Total 100 with Adjust 10 caps Paid at 100 - 10 = 90, so the typed 120 becomes 90.00, Due 0
    // and the split all "cash".
    void splitFollowsPaidAmount()
    {
        PurchReturnDb::insertItem(line("alpha", "1", "30"));
        build();
        QCOMPARE(m_view->findChild<QPushButton*>("purchaseSaveButton")->text(), QString("Save Purchase Return"));
        auto* method = m_view->findChild<QPushButton*>("purchaseMethodButton");
        QCOMPARE(method->text(), QString("Method: Paid by: Cash 0"));
        QVERIFY(!method->icon().isNull()); // the drop-down arrow
        type("purchaseTotalBuyPrice", "100");
        type("purchaseAdjustAmount", "10");
        type("purchasePaidAmount", "120");
        QCOMPARE(edit("purchasePaidAmount")->text(), QString("90.00"));
        QCOMPARE(edit("purchaseDue")->text(), QString("0"));
        QCOMPARE(PaymentSplitService::amountOf(m_view->paymentSplit(), "cash").value_or(-1), 90.0);
        QCOMPARE(PaymentSplitService::amountOf(m_view->paymentSplit(), "bank").value_or(-1), 0.0);
        QCOMPARE(m_view->methodLabel(), QString("Cash"));

        // A split of 3.126 is written as Paid 3.13; the split then follows that: "cash" 3.13 alone.
        type("purchaseTotalBuyPrice", "10");
        type("purchaseAdjustAmount", "0");
        PaymentMethodDialog* d = openMethodDialog();
        QVERIFY(d);
        d->findChild<QLineEdit*>("methodInput_cash")->setText("2.126");
        d->findChild<QLineEdit*>("methodInput_bank")->setText("1");
        d->findChild<QPushButton*>("dialogOk")->click();
        QCOMPARE(edit("purchasePaidAmount")->text(), QString("3.13"));
        QCOMPARE(m_view->paymentSplit(), (PaymentSplit { { "cash", 3.13 }, { "bank", 0 } }));
        QCOMPARE(m_view->methodLabel(), QString("Cash"));
        QCOMPARE(edit("purchaseDue")->text(), QString("6.87"));
    }

    // With "cash" already at the maximum of 90, a bank amount of 5 is refused and the box stays
    // empty; once cash is lowered to 40, bank 50 fits, and the total, maximum and due read 90, 90
    // and 0.
    void splitDialogLimits()
    {
        PurchReturnDb::insertItem(line("alpha", "1", "30"));
        build();
        type("purchaseTotalBuyPrice", "90");
        type("purchasePaidAmount", "90");
        PaymentMethodDialog* d = openMethodDialog();
        QVERIFY(d);
        QCOMPARE(d->width(), 420);
        QCOMPARE(d->findChild<QLineEdit*>("methodInput_cash")->text(), QString("90.0"));
        auto* bank = d->findChild<QLineEdit*>("methodInput_bank");
        bank->setText("5");
        QCOMPARE(bank->text(), QString());
        d->findChild<QLineEdit*>("methodInput_cash")->setText("40");
        bank->setText("50");
        QCOMPARE(d->findChild<QLabel*>("dialogPaymentTotal")->text(), QString("90.00"));
        QCOMPARE(d->findChild<QLabel*>("dialogMaxPaid")->text(), QString("90.00"));
        QCOMPARE(d->findChild<QLabel*>("dialogDue")->text(), QString("0.00"));
        d->findChild<QPushButton*>("dialogOk")->click();
        QCOMPARE(edit("purchasePaidAmount")->text(), QString("90.00"));
        QCOMPARE(m_view->methodLabel(), QString("Multiple"));

        // OK at 0 empties Paid Amount; the save is then refused with the box in red.
        type("purchaseInvoiceId", "R-9");
        d = openMethodDialog();
        d->findChild<QLineEdit*>("methodInput_cash")->setText("");
        d->findChild<QLineEdit*>("methodInput_bank")->setText("");
        d->findChild<QPushButton*>("dialogOk")->click();
        QCOMPARE(edit("purchasePaidAmount")->text(), QString());
        QTest::mouseClick(m_view->findChild<QPushButton*>("purchaseSaveButton"), Qt::LeftButton);
        QVERIFY(m_view->hasFieldError(StockUpdateView::Field::Paid));
        QVERIFY(!visibleDialog("Confirm Purchase Return"));
    }

    // 10.0006 is stored in the split as 10.001, a little over what the save allows, so the save
    // stops before any stock action and leaves the split, the list and the Save button as they
    // were.
    void splitAboveMaximumRefusesTheSaveWithAMessage()
    {
        PurchReturnDb::insertItem(line("alpha", "1", "30"));
        m_prefs->setString("purchase_return_current_company", "Acme Pharma");
        build(true);
        type("purchaseTotalBuyPrice", "10.0006");
        type("purchasePaidAmount", "10.0006");
        type("purchaseInvoiceId", "R-9");
        const PaymentSplit split = m_view->paymentSplit();
        QCOMPARE(PaymentSplitService::amountOf(split, "cash").value_or(-1), 10.001);
        QTest::mouseClick(m_view->findChild<QPushButton*>("purchaseSaveButton"), Qt::LeftButton);
        MessageDialog* confirm = nullptr;
        QTRY_VERIFY((confirm = visibleDialog("Confirm Purchase Return")) != nullptr);
        confirm->accept();
        QTRY_COMPARE(snack(), QString("Payment total exceeds Max Paid Amount."));
        QTRY_VERIFY(!m_view->isSaveBusy());
        QVERIFY(m_fake.stockActions.isEmpty());
        QCOMPARE(m_view->paymentSplit(), split);
        QVERIFY(m_view->findChild<QPushButton*>("purchaseSaveButton")->isEnabled());
        QCOMPARE(m_view->lineRows().size(), 1);
    }

    // Worked figures: alpha 10 - 2.5 = 7.5, beta 6 - 5 = 1, and the supplier's 100 - 12.5 = 87.5;
    // the stock call carries Due as -12.5 and each quantity negated.
    void saveSendsTheReturnNegatedAndBooksTheMoneyReceived()
    {
        const double cash = methodAmount("cash");
        const double bank = methodAmount("bank");
        // The shop owes the supplier 100: the return's Due comes off it.
        m_server->insertRow(
            "cli_company",
            { { "won_uid", m_shop.uid }, { "comid", "acmepharma" }, { "cname", "Acme Pharma" }, { "due", 100 } });
        prepareReturn();
        // The call log is cleared so that only calls made by this save are examined; the loop
        // keeps the last apply_stock_action2 call.
        m_server->clearCallLog();
        pressSave("✅ Purchase Return saved successfully.");

        QJsonObject args;
        for (const auto& call : m_server->callLog())
            if (call.name == "apply_stock_action2")
                args = call.args.toObject();
        QCOMPARE(args.value("p_reason").toString(), QString("Purchase Return"));
        QCOMPARE(args.value("p_due").toDouble(), -12.5);
        const QJsonArray items = args.value("p_items").toArray();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(0).toObject().value("item_id").toString(), QString("beta")); // newest first
        QCOMPARE(items.at(0).toObject().value("dqty").toDouble(), -5.0);
        QCOMPARE(items.at(1).toObject().value("dqty").toDouble(), -2.5);

        QCOMPARE(item("alpha").value("htl").toDouble(), 7.5);
        QCOMPARE(item("beta").value("htl").toDouble(), 1.0);
        QCOMPARE(supplier().value("due").toDouble(), 87.5);
        QCOMPARE(methodAmount("cash"), cash + 40);
        QCOMPARE(methodAmount("bank"), bank + 50);
        QCOMPARE(invoices().size(), 1);
        QVERIFY(invoices().first().toObject().value("item_name").toString().startsWith("Purchase Return\n"));
        QVERIFY(m_view->lineRows().isEmpty());
        QVERIFY(m_view->paymentSplit().isEmpty());
        QVERIFY(!m_prefs->contains("purchase_return_current_company"));
        QVERIFY(OperationStepLog::ids("purchase_return@" + m_shop.uid).isEmpty());
    }

    // A 300-digit entry is cut to 12 digits and Paid follows it with ".00"; "12.5.5abc" loses its
    // second point and its letters to become 12.55; in a 13-digit whole part, the 13th digit is
    // refused.
    void aStuckKeyFillsAMoneyBoxOnlyToItsLength()
    {
        PurchReturnDb::insertItem(line("alpha", "1", "30"));
        build(true);
        type("purchaseTotalBuyPrice", QString(300, u'9'));
        QCOMPARE(edit("purchaseTotalBuyPrice")->text(), QString(12, u'9'));
        QCOMPARE(edit("purchasePaidAmount")->text(), QString(12, u'9') + ".00");
        type("purchaseAdjustAmount", "12.5.5abc");
        QCOMPARE(edit("purchaseAdjustAmount")->text(), QString("12.55"));
        type("purchasePaidAmount", "1234567890123.5");
        QCOMPARE(edit("purchasePaidAmount")->text(), QString("123456789012.5"));
    }

    // Total 60 with Paid 45 gives cash 45 and bank 0; only "cash" receives an increment call, so
    // exactly one booking is logged and bank is left unchanged.
    void aMethodAtZeroIsNotBooked()
    {
        const double cash = methodAmount("cash");
        const double bank = methodAmount("bank");
        PurchReturnDb::insertItem(line("alpha", "2", "30"));
        m_prefs->setString("purchase_return_current_company", "Acme Pharma");
        build();
        type("purchaseTotalBuyPrice", "60");
        type("purchasePaidAmount", "45");
        type("purchaseInvoiceId", "R-9");
        QCOMPARE(m_view->paymentSplit(), (PaymentSplit { { "cash", 45 }, { "bank", 0 } }));
        m_server->clearCallLog();
        pressSave("✅ Purchase Return saved successfully.");
        QList<QJsonObject> bookings;
        for (const auto& call : m_server->callLog())
            if (call.name == "increment_client_payment_method")
                bookings << call.args.toObject();
        QCOMPARE(bookings.size(), 1);
        QCOMPARE(bookings.first().value("p_method_key").toString(), QString("cash"));
        QCOMPARE(bookings.first().value("p_amount").toDouble(), 45.0);
        QCOMPARE(methodAmount("cash"), cash + 45);
        QCOMPARE(methodAmount("bank"), bank);
    }

    // The stock call is delayed by 600 ms so that a search can start and finish while the save is
    // still running; the search must not turn Save back on.
    void aSearchEndingDuringASaveLeavesSaveDisabled()
    {
        prepareReturn();
        m_server->injectDelay("apply_stock_action2", 600);
        auto* save = m_view->findChild<QPushButton*>("purchaseSaveButton");
        QTest::mouseClick(save, Qt::LeftButton);
        MessageDialog* confirm = nullptr;
        QTRY_VERIFY((confirm = visibleDialog("Confirm Purchase Return")) != nullptr);
        confirm->accept();
        QTRY_VERIFY(m_view->isSaveBusy());
        edit("purchaseSearchInput")->setText("alpha");
        QTRY_COMPARE(m_view->results().size(), 1);
        QVERIFY(!m_view->isSearchBusy());
        QVERIFY(m_view->isSaveBusy());
        QVERIFY(!save->isEnabled());
        save->click(); // a second press sends nothing
        MessageDialog* saved = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((saved = visibleDialog("Invoice Saved")) != nullptr, 10000);
        saved->accept();
        QTRY_VERIFY(!m_view->isSaveBusy());
        int stockCalls = 0;
        // Exactly one stock call, and alpha at 10 - 2.5 = 7.5 rather than 5, show that the second
        // press sent nothing.
        for (const auto& call : m_server->callLog())
            stockCalls += call.name == "apply_stock_action2";
        QCOMPARE(stockCalls, 1);
        QCOMPARE(item("alpha").value("htl").toDouble(), 7.5);
    }

    // Under 3 characters nothing is sent; longer text is trimmed and lower-cased ("  PARA" becomes
    // "para") and asks for at most 20 rows.
    void searchIsLiteralLimitedAndLatest()
    {
        build(true);
        type("purchaseSearchInput", "Pa");
        QVERIFY(m_fake.searches.isEmpty());
        QCOMPARE(m_view->searchMessage(), QString("Type minimum 3 character"));

        m_fake.searchRows.insert("para", QJsonArray { searchRow("para-1", 7.5) });
        // "para" is answered 200 ms late, after "parac"; its answer is dropped, so only the latest
        // search fills the results.
        m_fake.searchDelayMs.insert("para", 200);
        m_fake.searchRows.insert("parac", QJsonArray { searchRow("parac-1", 3) });
        edit("purchaseSearchInput")->setText("  PARA");
        edit("purchaseSearchInput")->setText("  PARAC");
        QCOMPARE(m_fake.searches, (QStringList { "para", "parac" }));
        QCOMPARE(m_fake.searchLimits, (QList<int> { 20, 20 }));
        QTRY_VERIFY(!m_view->isSearchBusy());
        QTRY_VERIFY(m_fake.answered.contains("para")); // the older answer arrives and is dropped
        QCOMPARE(m_view->results().size(), 1);
        QCOMPARE(m_view->results().first().id, QString("parac-1"));

        // A stock of 7.5 counts as 0: "Low Stock" for an alert level of 0.
        m_fake.searchDelayMs.clear();
        edit("purchaseSearchInput")->setText("para");
        QTRY_COMPARE(m_view->results().size(), 1);
        QTRY_VERIFY(m_view->findChild<QLabel*>("cardStock"));
        QCOMPARE(m_view->findChild<QLabel*>("cardStock")->text(), QString("Low Stock"));
    }

    // The search treats % and _ as plain text: "%_%" finds nothing, while "50%_" finds only the
    // item whose text contains those very characters.
    void hostileSearchMatchesOnlyItsOwnText()
    {
        m_server->insertRow("all_client_data",
                            { { "owner_uid", m_shop.uid },
                              { "item_id", "pct" },
                              { "htl", 1 },
                              { "jfx", "" },
                              { "data", QJsonObject { { "isr", "50%_off" }, { "ans", "x" } } } });
        build();
        edit("purchaseSearchInput")->setText("%_%");
        QTRY_VERIFY(!m_view->isSearchBusy());
        QCOMPARE(m_view->results().size(), 0);
        edit("purchaseSearchInput")->setText("50%_");
        QTRY_COMPARE(m_view->results().size(), 1);
        QCOMPARE(m_view->results().first().id, QString("pct"));
    }

    // The fake has no row for "gone", yet the tap still opens the panel with the card's own
    // record; one read is made and no problem dialog appears.
    void anItemGoneFromTheServerStillOpensThePanel()
    {
        build(true);
        const StockItem record = StockItem::fromRecord({ { "iid", "gone" },
                                                         { "ans", "gone" },
                                                         { "htl", "4" },
                                                         { "dpr", "30" },
                                                         { "sfx", "20" },
                                                         { "bbg", "Acme Pharma" } });
        QCoro::waitFor(m_view->onCardTapped(record));
        QVERIFY(m_view->isPanelShown());
        QCOMPARE(m_view->selectedItem()->value("iid").toString(), QString("gone"));
        QVERIFY(m_view->panel());
        QVERIFY(visibleDialog("Dialog Open Problem") == nullptr);
        QCOMPARE(m_fake.reads, QStringList { "gone" });
    }

    void aLateReReadNeverChangesAnotherPick()
    {
        build(true);
        const auto record = [](const QString& id, const QString& htl, const QString& dpr) {
            return StockItem::fromRecord({ { "iid", id },
                                           { "ans", id },
                                           { "htl", htl },
                                           { "dpr", dpr },
                                           { "sfx", "20" },
                                           { "bbg", "Acme Pharma" } });
        };
        // The server rows differ from the card records (slow 99/77 against 1/1, fast 5 against 4),
        // so the values a line keeps show which answer it took.
        const auto serverRow = [](const QString& id, double htl, double dpr) {
            return QJsonObject { { "item_id", id },
                                 { "htl", htl },
                                 { "data", QJsonObject { { "dpr", dpr }, { "sfx", 20 } } } };
        };
        m_fake.items.insert("slow", serverRow("slow", 99, 77));
        m_fake.items.insert("fast", serverRow("fast", 5, 30));
        m_fake.items.insert("quick", serverRow("quick", 8, 12));
        m_fake.readDelayMs.insert("slow", 200);
        m_fake.readDelayMs.insert("quick", 200);
        const auto add = [this](const QString& qty) {
            auto* panel = m_view->panel();
            QTest::keyClicks(panel->findChild<QLineEdit*>("panelQtyInput"), qty);
            const int before = m_view->lineRows().size();
            QTest::mouseClick(panel->findChild<QPushButton*>("panelAddButton"), Qt::LeftButton);
            QTRY_COMPARE(m_view->lineRows().size(), before + 1);
        };

        // "slow" is picked, then "fast" before the first re-read answers: "fast" keeps its own stock and MRP.
        QCoro::Task<> slowPick = m_view->onCardTapped(record("slow", "1", "1"));
        QCoro::waitFor(m_view->onCardTapped(record("fast", "4", "30")));
        QCoro::waitFor(std::move(slowPick));
        QCOMPARE(m_view->selectedItem()->value("iid").toString(), QString("fast"));
        // The fast line keeps its re-read stock 5 and MRP 30, not the card's 4, and nothing from
        // slow's late answer.
        add("2");
        QCOMPARE(m_view->lineRows().first().itemId, QString("fast"));
        QCOMPARE(m_view->lineRows().first().currentHtl, QString("5"));
        QCOMPARE(m_view->lineRows().first().currentDpr, QString("30"));

        // A line added before its item's re-read answers: the answer opens no "Dialog Open Problem".
        QCoro::Task<> quickPick = m_view->onCardTapped(record("quick", "8", "12"));
        QVERIFY(m_view->isPanelShown());
        add("1");
        QCoro::waitFor(std::move(quickPick));
        QVERIFY(!visibleDialog("Dialog Open Problem"));
        QVERIFY(!m_view->isPanelShown());
    }

    // A purchase-page line and its supplier key are set up first; the return page must write only
    // its own key and leave "purchase_current_company" alone.
    void supplierPreferencesStayApart()
    {
        StockUpdateDB::insertItem(line("other", "1", "30"));
        m_prefs->setString("purchase_current_company", "Other Supplier");
        build(true);
        const StockItem record = StockItem::fromRecord({ { "iid", "alpha" },
                                                         { "ans", "alpha" },
                                                         { "htl", "4" },
                                                         { "dpr", "30" },
                                                         { "sfx", "20" },
                                                         { "bbg", "Acme Pharma" } });
        QCoro::waitFor(m_view->onCardTapped(record));
        QVERIFY(m_view->isPanelShown());
        QCOMPARE(m_prefs->stringOr("purchase_return_current_company"), QString("Acme Pharma"));
        QCOMPARE(m_prefs->stringOr("purchase_current_company"), QString("Other Supplier"));
    }

    void aLostAnswerThenAChangedSaveReturnsOnce()
    {
        const double cash = methodAmount("cash");
        prepareReturn();
        // The server applies the return, but its answer comes after the client has given up.
        m_client->setDefaultTimeoutMs(300);
        m_server->injectAnswerHold("apply_stock_action2", 1000);
        pressSave("Purchase Return saved failed.: ");
        QTRY_COMPARE_WITH_TIMEOUT(item("alpha").value("htl").toDouble(), 7.5, 10000);
        m_client->setDefaultTimeoutMs(backend::SupabaseClient::kDefaultTimeoutMs);
        m_server->clearInjections();
        // The return may be applied: its values stay as they were captured, and the note names its own button
        // without claiming what the server did.
        QVERIFY(m_view->isListReadOnly());
        const QString note = m_view->findChild<QLabel*>("purchasePendingNote")->text();
        QCOMPARE(note,
                 QString("This purchase return was sent and did not finish; its stock may already be saved. "
                         "Press \"Save Purchase Return\" to finish it with the figures it was sent with."));

        // A value changed anyway (the field is read-only to the user) still finishes the captured return, once.
        edit("purchaseInvoiceId")->setText("R-10");
        pressSave("✅ Purchase Return saved successfully.");
        QCOMPARE(item("alpha").value("htl").toDouble(), 7.5);
        QCOMPARE(item("beta").value("htl").toDouble(), 1.0);
        QCOMPARE(methodAmount("cash"), cash + 40);
        QCOMPARE(invoices().size(), 1);
        QVERIFY(m_view->lineRows().isEmpty());
    }

    // Rows come from savefailures::addRows, each giving the failing step and whether the stock had
    // already been applied when it failed.
    void failureThenSaveAgain_data() { savefailures::addRows("apply_stock_action2", true); }
    void failureThenSaveAgain()
    {
        QFETCH(QString, where);
        QFETCH(bool, stockApplied);
        const double cash = methodAmount("cash");
        const double bank = methodAmount("bank");
        prepareReturn();
        // When inject() reports that the step cannot be made to fail on the server, the failure is
        // made local: the return store's database is set to query_only, so its writes fail.
        if (!savefailures::inject(*m_server, where))
            PurchReturnDb::database().exec("PRAGMA query_only = ON");
        pressSave("Purchase Return saved failed.: ");
        // The list turns read-only only when stock was applied: alpha then reads 7.5, or still 10
        // when the failure came before.
        QCOMPARE(m_view->isListReadOnly(), stockApplied);
        QCOMPARE(m_view->lineRows().size(), 2);
        QCOMPARE(item("alpha").value("htl").toDouble(), stockApplied ? 7.5 : 10.0);

        m_server->clearInjections();
        // With the server injections cleared and writes allowed again, Save again must finish with
        // the same totals as a single clean save.
        PurchReturnDb::database().exec("PRAGMA query_only = OFF");
        pressSave("✅ Purchase Return saved successfully.");
        QCOMPARE(item("alpha").value("htl").toDouble(), 7.5);
        QCOMPARE(item("beta").value("htl").toDouble(), 1.0);
        QCOMPARE(methodAmount("cash"), cash + 40);
        QCOMPARE(methodAmount("bank"), bank + 50);
        QCOMPARE(invoices().size(), 1);
        QVERIFY(m_view->lineRows().isEmpty());
        QVERIFY(OperationStepLog::ids("purchase_return@" + m_shop.uid).isEmpty());
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstPurchaseReturnView)
#include "tst_purchase_return_view.moc"
