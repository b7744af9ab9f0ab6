// A purchase list on the Add Purchase page against the in-process local backend and its demo shop: two lines of one
// supplier written two ways, an item of another supplier refused, and the list, Company and Total MRP back after the
// page is built again as after a restart; then a purchase paid over "Cash" and "Bank" and saved; then part of a
// purchased item sent back to its supplier on the Purchase Return page, the money received on "Cash" and "Bank".
// CTest runs it offscreen; scripts/e2e-purchase.sh runs it on a real X display and keeps screenshots.
#include "db/all_item_db.h"
#include "db/line_list_store.h"
#include "end_to_end_fixture.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "purchases/purchase_backend.h"
#include "shared/operation_step_log.h"
#include "ui/common/message_dialog.h"
#include "ui/common/snack_bar.h"
#include "views/purchases/purchase_return_view.h"
#include "views/purchases/stock_update_view.h"
#include "views/widgets/item_card.h"
#include "views/widgets/payment_method_dialog.h"
#include "views/widgets/stock_update_dialog_panel.h"

#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <algorithm>

namespace {

const e2e::Screenshots kShots("CORVANTA_PURCHASE_SCREENSHOTS", "purchase-");

} // namespace

class TstPurchaseEndToEnd : public QObject
{
    Q_OBJECT
    std::unique_ptr<EndToEndFixture> m_fx;
    SupabaseClient* m_client = nullptr;
    std::unique_ptr<Preferences> m_prefs;

    // Returns nullptr when no child has that object name, and callers dereference the result at
    // once, so a renamed widget crashes the test instead of failing one check.
    static QLineEdit* edit(QWidget& view, const char* name) { return view.findChild<QLineEdit*>(QLatin1String(name)); }
    /// The line cards a reader sees: shown and laid out to a height.
    static int visibleCards(QWidget& view)
    {
        // Cards that are hidden or not yet given a height by the layout are left out, so
        // QTRY_COMPARE on this count waits until the list has been laid out.
        const auto cards = view.findChildren<QFrame*>(QStringLiteral("purchaseLineCard"));
        return int(std::count_if(cards.begin(), cards.end(),
                                 [](QFrame* card) { return card->isVisible() && card->height() > 0; }));
    }

    // Select-all before the key clicks makes the typed text replace what the field held instead of
    // being appended to it.
    static void type(QWidget& view, const char* name, const QString& text)
    {
        auto* e = edit(view, name);
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
    }

    // Hidden dialogs are skipped, so a dialog of the same title left over from an earlier step
    // does not match; the first visible one found is returned, or nullptr.
    static MessageDialog* dialogTitled(QWidget& view, const QString& title)
    {
        for (auto* d : view.findChildren<MessageDialog*>())
            if (d->isVisible() && d->title() == title)
                return d;
        return nullptr;
    }

    /// Save, confirm under `confirmTitle` and close the "Invoice Saved" dialog.
    static void saveConfirmed(StockUpdateView& view, const QString& confirmTitle)
    {
        // The order is fixed: "Invoice Saved" only appears once the confirm dialog is accepted,
        // and the page is only ready for the next step once isSaveBusy() turns false after that.
        QTest::mouseClick(view.findChild<QPushButton*>("purchaseSaveButton"), Qt::LeftButton);
        QTRY_VERIFY(dialogTitled(view, confirmTitle));
        dialogTitled(view, confirmTitle)->accept();
        QTRY_VERIFY_WITH_TIMEOUT(dialogTitled(view, "Invoice Saved"), 10000);
        dialogTitled(view, "Invoice Saved")->accept();
        QTRY_VERIFY(!view.isSaveBusy());
    }

    /// The lived-in demo shop: with its past sales it also has its "Bank" method.
    void startLivedInShop()
    {
        // init has already built a default fixture, so cleanup() tears it down first; the purchase
        // return store is emptied here as well, which init does not do.
        cleanup();
        m_fx = std::make_unique<EndToEndFixture>(true);
        m_client = m_fx->signIn();
        QVERIFY(m_client);
        m_prefs = std::make_unique<Preferences>(m_fx->env.path() + "/page-prefs.json");
        StockUpdateDB::clearAll();
        PurchReturnDb::store().clearAll();
    }

    // Reads the shop's cli_company row for this comid; when the supplier has no row the due is
    // taken as 0.
    double supplierDue(const QString& comid) const
    {
        const QJsonArray rows
            = m_fx->server->rows("cli_company", { { "won_uid", m_fx->demoShop.uid }, { "comid", comid } });
        return rows.isEmpty() ? 0.0 : rows.first().toObject().value("due").toDouble();
    }

    /// Types the search, waits for the first card and taps it.
    static void pick(StockUpdateView& view, const QString& search)
    {
        // Only the first card is tapped, so the search text must bring the wanted item to the top;
        // both the result list and the card widgets are waited for, because cards appear after the
        // results arrive.
        auto* box = edit(view, "purchaseSearchInput");
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, search);
        QTRY_VERIFY(!view.isSearchBusy() && !view.results().isEmpty());
        QTRY_VERIFY(!view.findChildren<ItemCard*>().isEmpty());
        QTest::mouseClick(view.findChildren<ItemCard*>().first(), Qt::LeftButton);
    }

    // The row count is taken before Add is pressed, so the wait is for exactly one new line; the
    // panel must also close before the next pick can open it again.
    static void addLine(StockUpdateView& view, const QString& qty)
    {
        QTRY_VERIFY(view.isPanelShown());
        auto* panel = view.panel();
        QTest::keyClicks(panel->findChild<QLineEdit*>("panelQtyInput"), qty);
        const int before = view.lineRows().size();
        QTest::mouseClick(panel->findChild<QPushButton*>("panelAddButton"), Qt::LeftButton);
        QTRY_COMPARE(view.lineRows().size(), before + 1);
        QTRY_VERIFY(!view.isPanelShown());
    }

    /// Shoots the page at 1000x800 and 420x800 (`name`-1000, `name`-420) as the user sees it once the line's note
    /// ("Item added ...") has gone and the cards it replaced are deleted, and leaves it at 1000x800.
    static void shootListAtBothSizes(StockUpdateView& view, const QString& name)
    {
        // The snack bar is hidden and pending DeferredDelete events are flushed so that the
        // replaced cards are gone before the first screenshot is taken.
        if (auto* note = SnackBar::shown(&view))
            note->hide();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        kShots.save(view, name + "-1000");
        view.resize(420, 800);
        QCoreApplication::processEvents();
        kShots.save(view, name + "-420");
        view.resize(1000, 800);
    }

    /// Adds a line of `qty` bought for `total` in all, ticking the total-buy choice when the list has no mode yet.
    static void addLineWithTotal(StockUpdateView& view, const QString& qty, const QString& total)
    {
        // The box is clicked only while unchecked, because clicking a ticked box would untick it;
        // the QVERIFY then holds whether the panel opened ticked or not.
        QTRY_VERIFY(view.isPanelShown());
        auto* panel = view.panel();
        auto* mode = panel->findChild<QCheckBox*>("panelModeCheck");
        if (!mode->isChecked())
            QTest::mouseClick(mode, Qt::LeftButton);
        QVERIFY(mode->isChecked());
        QTest::keyClicks(panel->findChild<QLineEdit*>("panelTotalBuyInput"), total);
        addLine(view, qty);
    }

private slots:
    // Each slot starts from a fresh fixture and a signed-in client; the prefs file sits under the
    // fixture's directory, and the purchase line store is emptied so no lines carry over from
    // another slot.
    void init()
    {
        m_fx = std::make_unique<EndToEndFixture>();
        m_client = m_fx->signIn();
        QVERIFY(m_client);
        m_prefs = std::make_unique<Preferences>(m_fx->env.path() + "/page-prefs.json");
        StockUpdateDB::clearAll();
    }

    // Logs and stores are closed and m_prefs is reset before m_fx, because the prefs file lives
    // under the fixture's directory and the client comes from the fixture.
    void cleanup()
    {
        OperationStepLog::close();
        StockUpdateDB::store().close();
        PurchReturnDb::store().close();
        AllItemDB::close();
        m_prefs.reset();
        m_fx.reset();
    }

    void oneSupplierPerListSurvivesARestart()
    {
        {
            // The page lives in its own block, so it is destroyed before the page built anew below
            // reads the saved list.
            StockUpdateView view(std::make_unique<SupabasePurchaseBackend>(m_client), m_prefs.get(), Clock::real());
            QVERIFY(e2e::shown(view));
            QTRY_VERIFY(view.isLoaded());

            // After the first line the Company box shows the supplier's name in upper case; every
            // later pick is checked against that supplier.
            pick(view, "xeldrin");
            addLine(view, "5");
            QCOMPARE(edit(view, "purchaseCompany")->text(), QStringLiteral("SQUARE PHARMACEUTICALS PLC"));
            pick(view, "xetril");
            QTRY_VERIFY(view.isPanelShown()); // "Square Pharmaceuticals PLC " is the same supplier
            kShots.save(view, "panel-1000");
            addLine(view, "3");

            // napa500 belongs to another supplier, so a "Different Company" dialog opens instead
            // of the panel; dismissing it with done(0) must leave the two lines as they were.
            pick(view, "napa500");
            QTRY_VERIFY(!view.findChildren<MessageDialog*>().isEmpty());
            auto* dialog = view.findChildren<MessageDialog*>().last();
            QCOMPARE(dialog->title(), QStringLiteral("Different Company"));
            kShots.save(*dialog, "different-company");
            dialog->done(0);
            QVERIFY(!view.isPanelShown());
            QCOMPARE(view.lineRows().size(), 2);

            auto* clear = view.findChild<QLineEdit*>("purchaseSearchInput");
            clear->clear();
            QTRY_VERIFY(view.results().isEmpty());
            QCOMPARE(edit(view, "purchaseTotalMrp")->text(), QStringLiteral("53.00")); // 5 x 7 + 3 x 6
            kShots.save(view, "list-1000");
            view.resize(420, 800);
            QCoreApplication::processEvents();
            kShots.save(view, "list-420");
        }
        // As after a restart: the store's handle is opened again and the page built anew.
        StockUpdateDB::store().close();
        StockUpdateView again(std::make_unique<SupabasePurchaseBackend>(m_client), m_prefs.get(), Clock::real());
        again.resize(1000, 800);
        again.show();
        QTRY_VERIFY(again.isLoaded());
        QCOMPARE(again.lineRows().size(), 2);
        QCOMPARE(again.lineRows().first().fullName, QStringLiteral("Xetril 0.5 mg Tablet 10x10 (pcs)"));
        QCOMPARE(edit(again, "purchaseCompany")->text(), QStringLiteral("SQUARE PHARMACEUTICALS PLC"));
        QCOMPARE(edit(again, "purchaseTotalMrp")->text(), QStringLiteral("53.00"));
        QCOMPARE(edit(again, "purchaseAdjustAmount")->text(), QStringLiteral("0"));
        QCOMPARE(edit(again, "purchaseDue")->text(), QStringLiteral("0"));
        // The cards are shown as the reader sees them before the page is shot.
        QTRY_COMPARE(visibleCards(again), 2);
        kShots.save(again, "restarted");
    }

    void twoLinesPaidOverCashAndBankAreSaved()
    {
        startLivedInShop();
        auto& server = *m_fx->server;
        const QString uid = m_fx->demoShop.uid;
        // Balances are read before the save, so the checks below compare differences and do not
        // depend on the demo shop's starting amounts.
        const double cashBefore = m_fx->methodAmount("cash");
        const double bankBefore = m_fx->methodAmount("bank");
        const double dueBefore = supplierDue("squarepharmaceuticalsplc");

        StockUpdateView view(std::make_unique<SupabasePurchaseBackend>(m_client), m_prefs.get(), Clock::real());
        QVERIFY(e2e::shown(view));
        QTRY_VERIFY(view.isLoaded());
        pick(view, "xeldrin");
        addLine(view, "5");
        pick(view, "xetril");
        addLine(view, "3");
        edit(view, "purchaseSearchInput")->clear();
        QTRY_VERIFY(view.results().isEmpty());
        // Row 0 is the line added last (Xetril, 3) and row 1 is Xeldrin (5), which is why newer
        // gains 3 and older gains 5 after the save.
        const QString newer = view.lineRows().at(0).itemId;
        const QString older = view.lineRows().at(1).itemId;
        const double newerStock = m_fx->stockOf(newer);
        const double olderStock = m_fx->stockOf(older);

        const auto type = [&view](const char* name, const QString& text) {
            auto* e = edit(view, name);
            e->setFocus();
            e->selectAll();
            QTest::keyClicks(e, text);
        };
        // With Total Buy Price 50 and Paid 45, Due becomes 50 - 45 = 5.00.
        type("purchaseTotalBuyPrice", "50");
        type("purchasePaidAmount", "45");
        type("purchaseInvoiceId", "E2E-1");
        QCOMPARE(edit(view, "purchaseDue")->text(), QStringLiteral("5.00"));

        QTest::mouseClick(view.findChild<QPushButton*>("purchaseMethodButton"), Qt::LeftButton);
        PaymentMethodDialog* split = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((split = view.findChild<PaymentMethodDialog*>()) != nullptr, 5000);
        // The dialog opens with the whole Paid Amount of 45 on "cash"; 25 + 20 keeps the total at
        // 45, which gives the label "Multiple" while Paid stays 45.0.
        QCOMPARE(split->findChild<QLineEdit*>("methodInput_cash")->text(), QStringLiteral("45.0"));
        split->findChild<QLineEdit*>("methodInput_cash")->setText("25");
        split->findChild<QLineEdit*>("methodInput_bank")->setText("20");
        kShots.save(*split, "split-dialog");
        split->findChild<QPushButton*>("dialogOk")->click();
        QCOMPARE(view.methodLabel(), QStringLiteral("Multiple"));
        QCOMPARE(edit(view, "purchasePaidAmount")->text(), QStringLiteral("45.0"));

        QTest::mouseClick(view.findChild<QPushButton*>("purchaseSaveButton"), Qt::LeftButton);
        const auto dialogTitled = [&view](const QString& title) -> MessageDialog* {
            for (auto* d : view.findChildren<MessageDialog*>())
                if (d->isVisible() && d->title() == title)
                    return d;
            return nullptr;
        };
        QTRY_VERIFY(dialogTitled("Confirm Purchase"));
        dialogTitled("Confirm Purchase")->accept();
        QTRY_VERIFY_WITH_TIMEOUT(dialogTitled("Invoice Saved"), 10000);
        dialogTitled("Invoice Saved")->accept();
        QTRY_VERIFY(!view.isSaveBusy());

        // A purchase adds stock, raises the supplier's due by the unpaid 5, and takes 25 out of
        // "cash" and 20 out of "bank".
        QCOMPARE(m_fx->stockOf(newer), newerStock + 3);
        QCOMPARE(m_fx->stockOf(older), olderStock + 5);
        QCOMPARE(supplierDue("squarepharmaceuticalsplc"), dueBefore + 5);
        QCOMPARE(m_fx->methodAmount("cash"), cashBefore - 25);
        QCOMPARE(m_fx->methodAmount("bank"), bankBefore - 20);
        const QJsonArray invoices = server.rows("cli_invoice", { { "won_uid", uid }, { "inv_id", "E2E-1" } });
        QCOMPARE(invoices.size(), 1);
        const QString text = invoices.first().toObject().value("item_name").toString();
        // The invoice text saved on the server must match the page's preview, and it begins with
        // the newest line.
        QCOMPARE(text, view.makeInvoicePreviewText());
        QVERIFY(text.startsWith("Purchase\n\nXetril 0.5 mg Tablet 10x10 (pcs) | Qty: 3\n"));
        QVERIFY(text.endsWith("Paid Amount  : 45.0\nDue Amount   : 5.00\nAdjustment   : 0\nInvoice ID   : E2E-1"));
        QVERIFY(view.findChild<QWidget*>("purchaseInvoicePreview")->isVisible());
        QVERIFY(view.lineRows().isEmpty());
        kShots.save(view, "saved-1000");
        view.resize(420, 800);
        QCoreApplication::processEvents();
        kShots.save(view, "saved-420");
    }

    // Lines bought with their totals set Total Buy Price, and Due follows it as it follows a typed one, also for a
    // line added after Paid Amount was typed: the supplier is owed the Due the page showed.
    void linesWithTheirTotalsLeaveTheDueShown()
    {
        // This slot runs on init's default fixture rather than the lived-in shop, since it pays
        // only on the default method.
        const double dueBefore = supplierDue("squarepharmaceuticalsplc");
        StockUpdateView view(std::make_unique<SupabasePurchaseBackend>(m_client), m_prefs.get(), Clock::real());
        QVERIFY(e2e::shown(view));
        QTRY_VERIFY(view.isLoaded());
        pick(view, "xeldrin");
        // Bought as 5 for 40 in total, the line sets Total Buy Price to 40.000; Paid 30 then gives
        // Due 10.00.
        addLineWithTotal(view, "5", "40");
        QCOMPARE(edit(view, "purchaseTotalBuyPrice")->text(), QStringLiteral("40.000"));
        type(view, "purchasePaidAmount", "30");
        QCOMPARE(edit(view, "purchaseDue")->text(), QStringLiteral("10.00"));
        pick(view, "xetril");
        // The second line adds 24, so Total Buy Price becomes 64.000; the Paid Amount typed
        // earlier stays at 30, so Due becomes 64 - 30 = 34.00.
        addLineWithTotal(view, "3", "24");
        edit(view, "purchaseSearchInput")->clear();
        QTRY_VERIFY(view.results().isEmpty());
        QCOMPARE(edit(view, "purchaseTotalBuyPrice")->text(), QStringLiteral("64.000"));
        QCOMPARE(edit(view, "purchasePaidAmount")->text(), QStringLiteral("30"));
        QCOMPARE(edit(view, "purchaseDue")->text(), QStringLiteral("34.00"));
        shootListAtBothSizes(view, "total-buy");

        type(view, "purchaseInvoiceId", "E2E-T1");
        saveConfirmed(view, "Confirm Purchase");
        QVERIFY(view.lineRows().isEmpty());
        // The supplier's due rises by the 34 shown on the page, not by the 10 shown before the
        // second line was added.
        QCOMPARE(supplierDue("squarepharmaceuticalsplc"), dueBefore + 34);
    }

    void partOfAPurchaseIsReturnedWithTheMoneyReceived()
    {
        // The purchase leaves 60 - 40 = 20 owed to the supplier, which the return below partly
        // settles.
        startLivedInShop();
        const QString comid = QStringLiteral("squarepharmaceuticalsplc");
        const double dueBeforePurchase = supplierDue(comid);
        QString itemId;
        {
            // Bought first: 10 on the purchase page, 60 invoiced, 40 paid in cash.
            StockUpdateView purchase(std::make_unique<SupabasePurchaseBackend>(m_client), m_prefs.get(), Clock::real());
            purchase.resize(1000, 800);
            purchase.show();
            QTRY_VERIFY(purchase.isLoaded());
            pick(purchase, "xeldrin");
            addLine(purchase, "10");
            // The item id is read before the save, because a successful save empties the list.
            itemId = purchase.lineRows().first().itemId;
            edit(purchase, "purchaseSearchInput")->clear();
            type(purchase, "purchaseTotalBuyPrice", "60");
            type(purchase, "purchasePaidAmount", "40");
            type(purchase, "purchaseInvoiceId", "E2E-P2");
            saveConfirmed(purchase, "Confirm Purchase");
            QVERIFY(purchase.lineRows().isEmpty());
        }
        // These balances are taken after the purchase, so the return's effects are measured from
        // them alone.
        const double stock = m_fx->stockOf(itemId);
        const double due = supplierDue(comid);
        const double cash = m_fx->methodAmount("cash");
        const double bank = m_fx->methodAmount("bank");
        QCOMPARE(due, dueBeforePurchase + 20); // the purchase left 20 owed to the supplier

        // 4 of the 10 go back: 24 invoiced, 10 received in cash and 8 by bank, 6 set against the supplier's due.
        PurchaseReturnView view(std::make_unique<SupabasePurchaseBackend>(m_client), m_prefs.get(), Clock::real());
        QVERIFY(e2e::shown(view));
        QTRY_VERIFY(view.isLoaded());
        pick(view, "xeldrin");
        QTRY_VERIFY(view.isPanelShown());
        kShots.save(view, "return-panel-1000");
        addLine(view, "4");
        edit(view, "purchaseSearchInput")->clear();
        QTRY_VERIFY(view.results().isEmpty());
        QCOMPARE(edit(view, "purchaseCompany")->text(), QStringLiteral("SQUARE PHARMACEUTICALS PLC"));
        type(view, "purchaseTotalBuyPrice", "24");
        type(view, "purchaseInvoiceId", "E2E-R1");

        QTest::mouseClick(view.findChild<QPushButton*>("purchaseMethodButton"), Qt::LeftButton);
        PaymentMethodDialog* split = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((split = view.findChild<PaymentMethodDialog*>()) != nullptr, 5000);
        QTRY_VERIFY(split->isVisible());
        // Total Buy Price filled Paid Amount, so "cash" comes in at the whole 24.
        QCOMPARE(split->findChild<QLineEdit*>("methodInput_cash")->text(), QStringLiteral("24.0"));
        type(*split, "methodInput_cash", "10");
        type(*split, "methodInput_bank", "8");
        kShots.save(*split, "return-split-dialog");
        split->findChild<QPushButton*>("dialogOk")->click();
        QCOMPARE(view.methodLabel(), QStringLiteral("Multiple"));
        QCOMPARE(edit(view, "purchasePaidAmount")->text(), QStringLiteral("18.00"));
        QCOMPARE(edit(view, "purchaseDue")->text(), QStringLiteral("6.00"));
        shootListAtBothSizes(view, "return-list");

        saveConfirmed(view, "Confirm Purchase Return");
        // Money moves the other way from a purchase: stock falls by 4, the due falls by the unpaid
        // 6, and "cash" and "bank" each gain what was received.
        QCOMPARE(m_fx->stockOf(itemId), stock - 4);
        QCOMPARE(supplierDue(comid), due - 6);
        QCOMPARE(m_fx->methodAmount("cash"), cash + 10);
        QCOMPARE(m_fx->methodAmount("bank"), bank + 8);
        const QJsonArray invoices
            = m_fx->server->rows("cli_invoice", { { "won_uid", m_fx->demoShop.uid }, { "inv_id", "E2E-R1" } });
        QCOMPARE(invoices.size(), 1);
        const QString text = invoices.first().toObject().value("item_name").toString();
        QVERIFY2(text.startsWith("Purchase Return\n\nXeldrin "), qPrintable(text));
        QVERIFY2(text.contains(" | Qty: 4"), qPrintable(text));
        QVERIFY(view.lineRows().isEmpty());
        // After a return is saved, the Company box is emptied, so the next list may be for any
        // supplier.
        QCOMPARE(edit(view, "purchaseCompany")->text(), QString());
        kShots.save(view, "return-saved-1000");
        view.resize(420, 800);
        QCoreApplication::processEvents();
        kShots.save(view, "return-saved-420");
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstPurchaseEndToEnd)
#include "tst_purchase_end_to_end.moc"
