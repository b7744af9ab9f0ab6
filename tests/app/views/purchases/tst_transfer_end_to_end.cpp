// A stock transfer on the Transfer Stock page against the in-process local backend and its lived-in demo shop: two
// items transferred to "Branch-2" paid over "Cash" and "Bank" (their stock falls, both method totals rise, the list
// empties); then, with a new list open, a price change made by a second client reaches the listed line within
// seconds. CTest runs it offscreen; scripts/e2e-transfer.sh runs it on a real X display and keeps screenshots.
#include "db/line_list_store.h"
#include "end_to_end_fixture.h"
#include "platform/clock.h"
#include "purchases/purchase_backend.h"
#include "shared/operation_step_log.h"
#include "ui/common/message_dialog.h"
#include "ui/common/snack_bar.h"
#include "views/purchases/stock_transfer_view.h"
#include "views/widgets/item_card.h"
#include "views/widgets/payment_method_dialog.h"
#include "views/widgets/stock_update_dialog_panel.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

const e2e::Screenshots kShots("CORVANTA_TRANSFER_SCREENSHOTS", "transfer-");

} // namespace

class TstTransferEndToEnd : public QObject
{
    Q_OBJECT
    std::unique_ptr<EndToEndFixture> m_fx;
    // Set by init from the fixture's signIn and handed to every view's SupabasePurchaseBackend.
    SupabaseClient* m_client = nullptr;

    static QLineEdit* edit(QWidget& view, const char* name) { return view.findChild<QLineEdit*>(QLatin1String(name)); }

    // Replaces the search box text, waits up to 10 s for the search to finish with results, then
    // clicks the first item card, so the search term must rank the wanted item first.
    static void pick(StockTransferView& view, const QString& search)
    {
        auto* box = edit(view, "purchaseSearchInput");
        box->setFocus();
        // Without selectAll the keystrokes would be appended to the previous search term.
        box->selectAll();
        QTest::keyClicks(box, search);
        QTRY_VERIFY_WITH_TIMEOUT(!view.isSearchBusy() && !view.results().isEmpty(), 10000);
        QTRY_VERIFY(!view.findChildren<ItemCard*>().isEmpty());
        QTest::mouseClick(view.findChildren<ItemCard*>().first(), Qt::LeftButton);
        QTRY_VERIFY(view.isPanelShown());
    }

    // Types the quantity into the open panel and adds it; the row count is taken before the click
    // so the wait proves this add created exactly one new line and closed the panel.
    static void addLine(StockTransferView& view, const QString& qty)
    {
        auto* panel = view.panel();
        QTest::keyClicks(panel->findChild<QLineEdit*>("panelQtyInput"), qty);
        const int before = view.lineRows().size();
        QTest::mouseClick(panel->findChild<QPushButton*>("panelAddButton"), Qt::LeftButton);
        QTRY_COMPARE(view.lineRows().size(), before + 1);
        QTRY_VERIFY(!view.isPanelShown());
    }

    // Reads the server's stored row for the demo shop and this item; the tests read its "htl"
    // value as stock and its "data" object for prices.
    QJsonObject item(const QString& id)
    {
        return m_fx->server->rows("all_client_data", { { "owner_uid", m_fx->demoShop.uid }, { "item_id", id } })
            .first()
            .toObject();
    }

private slots:
    // The local transfer store is cleared so lines saved by an earlier run or slot do not appear
    // in the new view's list.
    void init()
    {
        // The lived-in demo shop: with its past sales it also has its "Bank" method.
        m_fx = std::make_unique<EndToEndFixture>(true);
        m_client = m_fx->signIn();
        QVERIFY(m_client);
        StockTransferDB::clearAll();
    }

    // The step log and local store are closed before the fixture, and with it the backend, is
    // destroyed.
    void cleanup()
    {
        OperationStepLog::close();
        StockTransferDB::store().close();
        m_fx.reset();
    }

    void twoItemsTransferredPaidOverCashAndBank()
    {
        // The demo shop already has method totals from past sales, so the checks after saving
        // compare against these starting values.
        const double cashBefore = m_fx->methodAmount("cash");
        const double bankBefore = m_fx->methodAmount("bank");

        // Each test slot gets a fresh fixture from init (demo shop, signed-in client, emptied
        // local transfer store), and cleanup tears these down in reverse order.
        StockTransferView view(std::make_unique<SupabasePurchaseBackend>(m_client), Clock::real());
        QVERIFY(e2e::shown(view));
        QTRY_VERIFY(view.isLoaded());
        kShots.save(view, "empty-1000");

        pick(view, "xeldrin");
        kShots.save(view, "panel-1000");
        addLine(view, "5");
        pick(view, "ketorolac");
        addLine(view, "4");
        // The later-added line is at index 0, so lineRows lists the newest line first.
        const QString ketorolac = view.lineRows().at(0).itemId;
        const QString xeldrin = view.lineRows().at(1).itemId;
        // Stock is captured before saving, so each check after the save can expect exactly the
        // transferred quantity to be gone.
        const double ketorolacStock = item(ketorolac).value("htl").toDouble();
        const double xeldrinStock = item(xeldrin).value("htl").toDouble();
        // 5 x 5.9 + 4 x 6.8 and 5 x 7 + 4 x 8.
        QCOMPARE(view.totalBuyText(), QStringLiteral("56.700"));
        QCOMPARE(view.totalMrpText(), QStringLiteral("67.00"));
        // Until the dialog is used, the whole buy total is assigned to cash.
        QCOMPARE(view.paymentSplit(), (PaymentSplit { { "cash", 56.7 } }));

        QTest::mouseClick(view.findChild<QPushButton*>("transferPaymentBox"), Qt::LeftButton);
        PaymentMethodDialog* split = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((split = view.findChild<PaymentMethodDialog*>()) != nullptr && split->isVisible(),
                                 5000);
        QCOMPARE(split->findChild<QLineEdit*>("methodInput_cash")->text(), QStringLiteral("56.7"));
        split->findChild<QLineEdit*>("methodInput_cash")->setText("30");
        split->findChild<QLineEdit*>("methodInput_bank")->setText("20");
        kShots.save(*split, "split-short");
        // 30 + 20 = 50 falls short of 56.7, so OK stays disabled; after bank becomes 26.7, the
        // parts sum to 56.7 and OK is accepted.
        QVERIFY(!split->findChild<QPushButton*>("dialogOk")->isEnabled());
        split->findChild<QLineEdit*>("methodInput_bank")->setText("26.7");
        kShots.save(*split, "split-dialog");
        split->findChild<QPushButton*>("dialogOk")->click();
        QCOMPARE(view.methodLabel(), QStringLiteral("Multiple"));

        QTest::mouseClick(view.findChild<QPushButton*>("transferSaveButton"), Qt::LeftButton);
        // The first save attempt is refused and flags the destination field because
        // "transferForInput" is still empty.
        QVERIFY(view.hasTransferForError()); // no destination yet
        edit(view, "transferForInput")->setText("Branch-2");
        QTRY_VERIFY_WITH_TIMEOUT(!SnackBar::shown(&view), 6000); // "Item added to transfer list." has gone
        kShots.save(view, "list-1000");
        // processEvents lets the narrow 420-pixel layout settle before it is captured; the view
        // then returns to 1000 for the save.
        view.resize(420, 800);
        QCoreApplication::processEvents();
        kShots.save(view, "list-420");
        view.resize(1000, 800);

        QTest::mouseClick(view.findChild<QPushButton*>("transferSaveButton"), Qt::LeftButton);
        MessageDialog* confirm = nullptr;
        QTRY_VERIFY((confirm = view.findChild<MessageDialog*>()) != nullptr && confirm->isVisible());
        QCOMPARE(confirm->title(), QStringLiteral("Complete Transfer"));
        kShots.save(*confirm, "confirm");
        confirm->accept();
        // Saving waits for the confirm dialog and up to 10 s of backend work before the success
        // snack bar is checked.
        QTRY_VERIFY_WITH_TIMEOUT(!view.isSaveBusy(), 10000);
        QTRY_VERIFY(SnackBar::shown(&view)
                    && SnackBar::shown(&view)->text() == QStringLiteral("Stock transferred successfully."));

        QCOMPARE(item(xeldrin).value("htl").toDouble(), xeldrinStock - 5);
        QCOMPARE(item(ketorolac).value("htl").toDouble(), ketorolacStock - 4);
        // Cash grows by its 30 part and bank by 26.7, not by the 56.7 total.
        QCOMPARE(m_fx->methodAmount("cash"), cashBefore + 30);
        QCOMPARE(m_fx->methodAmount("bank"), bankBefore + 26.7);
        QVERIFY(view.lineRows().isEmpty());
        // An empty list shows zeros with the same precision as before: three decimals for buy, two
        // for MRP.
        QCOMPARE(view.totalBuyText(), QStringLiteral("0.000"));
        QCOMPARE(view.totalMrpText(), QStringLiteral("0.00"));
        kShots.save(view, "saved-1000");
        view.resize(420, 800);
        QCoreApplication::processEvents();
        kShots.save(view, "saved-420");
    }

    void aSecondClientsPriceChangeReachesTheListedLine()
    {
        StockTransferView view(std::make_unique<SupabasePurchaseBackend>(m_client), Clock::real());
        QVERIFY(e2e::shown(view));
        QTRY_VERIFY(view.isLoaded());
        pick(view, "xetril");
        addLine(view, "10");
        const QString id = view.lineRows().first().itemId;
        // Waits until the view holds live values for the listed item and its queue is idle, so the
        // remote edit lands after the view is tracking it; 50.5 is 10 units at 5.05.
        QTRY_VERIFY_WITH_TIMEOUT(view.liveValues().contains(id) && view.isQueueIdle(), 10000);
        QCOMPARE(view.totalBuyText(), QStringLiteral("50.500"));

        // The owner's other computer raises the buy price and the MRP (through the server, which alone writes
        // items).
        auto* other = m_fx->serverClient();
        // The whole existing "data" object is copied and only "dpr" and "sfx" are replaced, so the
        // update keeps the item's other fields.
        QJsonObject data = item(id).value("data").toObject();
        data.insert("dpr", 6.5);
        data.insert("sfx", 5.5);
        awaitOk(other->from("all_client_data")
                    .update({ { "data", data } })
                    .eq("owner_uid", m_fx->demoShop.uid)
                    .eq("item_id", id)
                    .execute());

        // The buy total follows "sfx" and the MRP total follows "dpr": 10 x 5.5 = 55.000 and 10 x
        // 6.5 = 65.00, allowing up to 5 s for the change to arrive.
        QTRY_COMPARE_WITH_TIMEOUT(view.totalBuyText(), QStringLiteral("55.000"), 5000);
        QCOMPARE(view.totalMrpText(), QStringLiteral("65.00"));
        QCOMPARE(view.lineRows().first().currentSfx, QStringLiteral("5.5"));
        // The default cash-only split moves to the new 55.0 total.
        QCOMPARE(view.paymentSplit(), (PaymentSplit { { "cash", 55.0 } }));
        QTRY_VERIFY_WITH_TIMEOUT(!SnackBar::shown(&view), 6000); // "Item added to transfer list." has gone
        kShots.save(view, "live-1000");
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstTransferEndToEnd)
#include "tst_transfer_end_to_end.moc"
