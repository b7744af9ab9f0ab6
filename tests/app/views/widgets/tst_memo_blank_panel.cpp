// The memo panel against the in-process local backend and its demo shop. scripts/e2e-memo.sh runs this same
// test on a real X display and keeps a screenshot of the panel.
#include "answer_watch.h"
#include "backend/supabase_client.h"
#include "common/sqlite_db.h"
#include "counter/checkout_pipeline.h"
#include "counter/memo_number.h"
#include "counter_test_services.h"
#include "db/final_memo_db.h"
#include "db/memo_db.h"
#include "db/memo_notifier.h"
#include "demo_shop_session.h"
#include "local_backend/local_backend.h"
#include "mock_clock.h"
#include "platform/preferences.h"
#include "recorded_sales.h"
#include "services/corvanta_print_service.h"
#include "shared/amounts.h"
#include "shared/operation_step_log.h"
#include "test_env.h"
#include "utils/memo_running_mode.h"
#include "views/widgets/memo_blank_panel.h"
#include "views/widgets/mobile_tooltip_bubble.h"
#include "views/widgets/payment_method_dialog.h"
#include "views/widgets/shop_text_dialog.h"

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace localbackend;

namespace {
// Item id of a product in the demo shop's stock. stockOf reads its row with first(), so the id
// must exist in all_client_data.
const QString kNapa = QStringLiteral("napa500mgtablet10x10pcs");
// The backend calls that Save & New makes after the number is reserved.
// failedSaveRestoresTheMemoAndTheRetrySavesOnce expects every step up to the failing one to be
// called once and none after it, so this list must follow the call order.
const QStringList kSteps { "save_sell_history_and_memo", "increment_client_payment_method",
                           "apply_company_itemdaymonthlfst_amount_updates", "save_customer_due_record" };

/// Keeps what the printing service would show in the preview.
class PreviewRecorder : public PrintUi
{
public:
    // Answers the printer selection at once with no printer, as a dismissed selection would.
    QCoro::Task<std::optional<CorvantaPrinterDevice>> selectPrinter(QObject*) override { co_return std::nullopt; }
    // Records each preview request instead of showing it, so a test can inspect the memo id,
    // lines, paper size and printer address.
    void showPreview(QObject*, const ReceiptPreviewRequest& request, Preferences&) override
    {
        previews.append(request);
    }
    QList<ReceiptPreviewRequest> previews;
};

} // namespace

class TstMemoBlankPanel : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Closes any memo database left open by an earlier test function before the new TestEnv
        // gives a fresh path.
        MemoDB::close();
        m_env = std::make_unique<TestEnv>();
        m_counter = std::make_unique<CounterTestServices>();
        // The username, upper-cased, becomes the prefix of the memo number, as in OWNER-00001.
        m_counter->preferences().setString("username", "owner");
        m_session = std::make_unique<DemoShopSession>(m_env->path());
        QVERIFY2(m_session->isReady(), qPrintable(m_session->error()));
        m_counter->setClient(&m_session->client());
        // A second payment method beside cash. The split dialog then has a cash and a bkash input,
        // and the tests wait for paymentMethods().size() to be 2.
        m_session->backend().insertRow(
            "client_payment_method",
            { { "uid", m_session->shop().uid }, { "method_key", "bkash" }, { "method_name", "bKash" } });
        // The customer the lookup tests find by mobile, with a previous due of 250.5. The payable
        // and due figures in the tests build on that amount.
        m_session->backend().insertRow("customer_due",
                                       { { "uid", m_session->shop().uid },
                                         { "customer", "person" },
                                         { "mobile", "01711000000" },
                                         { "name", "Rahim" },
                                         { "amount", 250.5 } });
    }
    void cleanup()
    {
        // The panel is dropped first because it was built from the counter services and the
        // session's client. The databases and the step log close next, and the environment that
        // owns their path goes last.
        m_panel.reset();
        m_counter.reset();
        m_session.reset();
        MemoDB::close();
        FinalMemoDB::close();
        OperationStepLog::close();
        m_env.reset();
    }

    void emptyMemo()
    {
        // openPanel waits until every start-up request is answered, so the labels checked below
        // already show their final state.
        openPanel();
        QVERIFY(child<QLabel>("noMemoItems")->isVisible());
        QCOMPARE(child<QLineEdit>("paidInput")->text(), QString("0.0"));
        QCOMPARE(m_panel->methodLabel(), QString("Cash"));
        QCOMPARE(child<QLabel>("subTotalValue")->text(), QString("0.00"));
        // The demo shop's counter is 0: the next memo is number 1.
        QTRY_COMPARE(m_panel->memoNumberText(), QString("OWNER-00001"));
    }

    void linesTotalAndColumnWidths()
    {
        // Line a has no total given, so its total is qty × up = 33.3334.
        addLine("a", "x1", "Item A", 1, 33.3334, 20);
        // Line b's total is given as 66.6663 rather than qty × up. Its 7-digit quantity also makes
        // the qty column wider than its 0.01 unit price makes the up column.
        addLine("b", "x2", "Item B", 1234567, 0.01, 0.005, 66.6663);
        openPanel();
        QCOMPARE(m_panel->subTotal(), 99.999);
        QCOMPARE(m_panel->findChildren<QFrame*>("memoLine").size(), 2);
        QCOMPARE(m_panel->findChildren<QLabel*>("lineQty").at(0)->text(), QString("1"));
        const auto widths = m_panel->getRawColumnPixelWidth();
        const int qtyLabel = m_panel->findChildren<QLabel*>("lineQty").at(1)->width();
        // The raw width computed for the qty column must equal the width the widest quantity label
        // was laid out at.
        QCOMPARE(int(widths.value("qty")), qtyLabel);
        QVERIFY(widths.value("qty") > widths.value("up"));
        // With no Paid typed, Paid is filled in with the sub total.
        QCOMPARE(child<QLineEdit>("paidInput")->text(), QString("99.999"));
    }

    void updateSendsTheDifferences()
    {
        addLine("h1", kNapa, "Napa", 2, 10, 7);
        openPanel();
        // Clears the log so that rpcCalls below counts only the calls made by the edits that
        // follow.
        m_session->backend().clearCallLog();
        QTest::mouseClick(m_panel->findChild<QWidget*>("memoLineRow"), Qt::LeftButton);
        auto* qty = child<QLineEdit>("lineQtyInput");
        QCOMPARE(qty->text(), QString("2"));
        // Unchanged: nothing is sent (checked once the change below has been sent).
        QTest::mouseClick(child<QPushButton>("lineUpdateButton"), Qt::LeftButton);

        QTest::mouseClick(m_panel->findChild<QWidget*>("memoLineRow"), Qt::LeftButton);
        qty = child<QLineEdit>("lineQtyInput");
        qty->clear();
        QTest::keyClicks(qty, "3");
        QTest::mouseClick(child<QPushButton>("lineUpdateButton"), Qt::LeftButton);
        QTRY_COMPARE(m_session->rpcCalls("process_sell_transaction_update").size(), 1);
        const QJsonObject args = m_session->rpcCalls("process_sell_transaction_update").first();
        // The update carries the difference, not the new quantity: 3 − 2 = 1. Buying price is 1 ×
        // 7 = 7, and the price and sale values are 1 × 10 = 10.
        QCOMPARE(args.value("p_qty").toDouble(), 1.0);
        QCOMPARE(args.value("p_bby").toDouble(), 7.0);
        QCOMPARE(args.value("p_bmp").toDouble(), 10.0);
        QCOMPARE(args.value("p_csp").toDouble(), 10.0);
        // After the update the sub total is 3 × 10 = 30.
        QTRY_COMPARE(m_panel->subTotal(), 30.0);
        QCOMPARE(m_session->rpcCalls("process_sell_transaction_update").size(), 1);
        // The draft row now holds the totals for quantity 3: bby = 3 × 7 = 21 and csp = 3 × 10 =
        // 30.
        const auto row = MemoDB::database().query("SELECT qty, tp, bby, csp FROM memo_draft").first();
        QCOMPARE(row.value("qty").toInt(), 3);
        QCOMPARE(row.value("bby").toDouble(), 21.0);
        QCOMPARE(row.value("csp").toDouble(), 30.0);
    }

    void refusedQuantityChangesNothing()
    {
        addLine("h1", kNapa, "Napa", 2, 10, 7);
        openPanel();
        m_session->backend().clearCallLog();
        QTest::mouseClick(m_panel->findChild<QWidget*>("memoLineRow"), Qt::LeftButton);
        auto* qty = child<QLineEdit>("lineQtyInput");
        qty->clear();
        // A quantity of 0 is refused by the panel with a message box. No update is sent, and the
        // draft keeps quantity 2.
        QTest::keyClicks(qty, "0");
        QTest::mouseClick(child<QPushButton>("lineUpdateButton"), Qt::LeftButton);
        QTRY_VERIFY(m_panel->findChild<QMessageBox*>("memoMessage"));
        QVERIFY(m_session->rpcCalls("process_sell_transaction_update").isEmpty());
        QCOMPARE(MemoDB::database().scalar("SELECT qty FROM memo_draft").toInt(), 2);
    }

    void failedRemovalBringsTheLineBack()
    {
        addLine("h1", kNapa, "Napa", 2, 10, 7);
        openPanel();
        // The failure, delayed by 300 ms, lets the test first see the line removed at once, then
        // see it come back when the error arrives.
        m_session->backend().injectError("process_sell_transaction_update", "Stock table locked");
        m_session->backend().injectDelay("process_sell_transaction_update", 300);
        QTest::mouseClick(m_panel->findChild<QWidget*>("memoLineRow"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>("lineDeleteButton"), Qt::LeftButton);
        QTRY_COMPARE(m_panel->findChildren<QFrame*>("memoLine").size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_panel->findChildren<QFrame*>("memoLine").size(), 1, 5000);
        auto* box = m_panel->findChild<QMessageBox*>("memoMessage");
        // The lookup on the line above may run before the box exists. This waits for it and
        // assigns the pointer that the checks below use.
        QTRY_VERIFY(box = m_panel->findChild<QMessageBox*>("memoMessage"));
        QCOMPARE(box->windowTitle(), QString("Stock Error"));
        QVERIFY(box->text().contains("Stock table locked"));
        // The restored line's 2 × 10 gives the sub total back.
        QCOMPARE(m_panel->subTotal(), 20.0);
    }

    void removalGivesStockBack()
    {
        addLine("h1", kNapa, "Napa", 2, 10, 7);
        // Takes 2 off the stock first, as the sale that put the line on the memo did. Only what a
        // sale took can be given back, so removal must raise the stock by exactly 2.
        sellOnBackend(kNapa, 2);
        const double before = stockOf(kNapa);
        openPanel();
        QTest::mouseClick(m_panel->findChild<QWidget*>("memoLineRow"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>("lineDeleteButton"), Qt::LeftButton);
        QTRY_COMPARE(MemoDB::database().scalar("SELECT COUNT(*) FROM memo_draft").toInt(), 0);
        QCOMPARE(stockOf(kNapa), before + 2);
        QTRY_VERIFY(child<QLabel>("noMemoItems")->isVisible());
    }

    // Rows give the mobile that is typed, whether the backend is offline, the bubble text, and the
    // name and previous due the panel must end with. A trailing blank is kept as typed, so that
    // number is not found. Offline gives "Not found", which differs from the "No customer found"
    // of a number the backend does not know.
    void customerLookup_data()
    {
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<bool>("fail");
        QTest::addColumn<QString>("bubble");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("previousDue");
        QTest::newRow("found") << "01711000000" << false << "Found"
                               << "Rahim" << 250.5;
        QTest::newRow("unknown") << "01999999999" << false << "No customer found"
                                 << "" << 0.0;
        QTest::newRow("blanks are compared as typed") << "01711000000 " << false << "No customer found"
                                                      << "" << 0.0;
        QTest::newRow("backend down") << "01711000000" << true << "Not found"
                                      << "" << 0.0;
    }
    void customerLookup()
    {
        QFETCH(QString, mobile);
        QFETCH(bool, fail);
        QFETCH(QString, bubble);
        QFETCH(QString, name);
        QFETCH(double, previousDue);
        // One line of 10 × 10 = 100, so the payable and the filled-in Paid are 100 plus the
        // previous due.
        addLine("h1", kNapa, "Napa", 10, 10, 7);
        openPanel();
        // A name is typed before the lookup. A found customer replaces it with the stored name,
        // and every other row expects it cleared.
        child<QLineEdit>("customerNameInput")->setText("Typed");
        if (fail)
            m_session->backend().setOffline(true);
        QTest::keyClicks(child<QLineEdit>("customerMobileInput"), mobile);
        // Waits up to 8 seconds for a bubble with exactly the expected text. The offline row must
        // wait for the client's failure.
        QTRY_VERIFY_WITH_TIMEOUT(m_panel->findChild<MobileTooltipBubble*>() && !m_panel->customerStatus().isEmpty()
                                     && m_panel->findChild<MobileTooltipBubble*>()->text() == bubble,
                                 8000);
        QCOMPARE(child<QLineEdit>("customerNameInput")->text(), name);
        QCOMPARE(m_panel->previousDue(), previousDue);
        QCOMPARE(m_panel->payable(), 100 + previousDue);
        QCOMPARE(child<QLineEdit>("paidInput")->text().toDouble(), 100 + previousDue);
        // The status colour is green only for a found customer, and red for unknown and failed
        // lookups alike.
        QCOMPARE(child<QLineEdit>("customerMobileInput")->property("statusColor").toString(),
                 QString(bubble == "Found" ? "#2e7d32" : "#c62828"));
        // The kept fields follow the lookup.
        QCOMPARE(m_counter->preferences().stringOr("memo_draft_customer_mobile"), mobile);
        if (fail)
            m_session->backend().setOffline(false);
        // Clearing the number drops the customer.
        child<QLineEdit>("customerMobileInput")->clear();
        // clear() changes the text without emitting textEdited, and Backspace on an empty field
        // edits nothing. The emit below runs the panel's handler for an emptied number directly.
        QTest::keyClick(child<QLineEdit>("customerMobileInput"), Qt::Key_Backspace);
        emit child<QLineEdit>("customerMobileInput")->textEdited(QString());
        QCOMPARE(m_panel->previousDue(), 0.0);
        QVERIFY(!m_panel->findChild<MobileTooltipBubble*>()
                || !m_panel->findChild<MobileTooltipBubble*>()->isVisible());
    }

    void discountOverlayAndPaidRules()
    {
        // One line of 1 × 1234.56. The overlay's percent rows are worked out from this sub total.
        addLine("h1", "x1", "Big item", 1, 1234.56, 1000);
        openPanel();
        auto* discount = child<QLineEdit>("discountInput");
        discount->setFocus();
        QTRY_VERIFY(m_panel->isDiscountOverlayShown());
        // A row shows the percent as a whole amount: 1 % of 1234.56 is 12.3456, shown as 12, and
        // 10 % is 123.456, shown as 123.
        QCOMPARE(child<QPushButton>("percentRow_1")->text(), QString("1% = 12"));
        QCOMPARE(child<QPushButton>("percentRow_10")->text(), QString("10% = 123"));
        QTest::mouseClick(child<QPushButton>("percentRow_5"), Qt::LeftButton);
        // 5 % is 61.728, and the discount input receives the whole amount 61.
        QCOMPARE(discount->text(), QString("61"));
        // The percent text is recomputed from the 61 now in place: 61 / 1234.56 ≈ 4.94 %. The
        // payable is 1234.56 − 61 = 1173.56.
        QCOMPARE(m_panel->discountPercentText(), QString("4.94%"));
        QTRY_VERIFY(!m_panel->isDiscountOverlayShown());
        QCOMPARE(m_panel->payable(), 1173.56);
        QCOMPARE(child<QLineEdit>("paidInput")->text(), QString("1173.56"));
        QVERIFY(child<QLabel>("discountValue")->isVisibleTo(m_panel.get()));

        // A discount above the sub total is refused.
        discount->selectAll();
        // Typed after selectAll, so 5000 would replace the whole discount. It exceeds the sub
        // total and is refused.
        QTest::keyClicks(discount, "5000");
        QVERIFY(m_panel->discountAmount() <= m_panel->subTotal());

        // Paid above the payable becomes the payable, and the split is cash alone.
        auto* paid = child<QLineEdit>("paidInput");
        paid->selectAll();
        QTest::keyClicks(paid, "99999");
        // A Paid of 99999 is above the payable and is replaced by the payable, written as
        // Amounts::inputEcho writes it.
        QCOMPARE(paid->text(), Amounts::inputEcho(m_panel->payable()));
        QCOMPARE(m_panel->paymentSplit(), (PaymentSplit { { "cash", m_panel->payable() } }));
        QCOMPARE(m_panel->methodLabel(), QString("Cash"));
        // Leaving an empty discount input writes 0.0.
        discount->setFocus();
        discount->clear();
        paid->setFocus();
        // Moving the focus away from an emptied discount input writes 0.0 into it.
        QCOMPARE(discount->text(), QString("0.0"));
        QCOMPARE(m_panel->discountAmount(), 0.0);
    }

    void discountIsCappedWhenLinesGoAndRefusedAboveTheSubTotal()
    {
        // The sub total is 1 × 1.2 + 1 × 6 = 7.2. The Napa line is also sold on the backend so
        // that its later removal has stock to give back.
        addLine("h1", "acexr", "Ace XR", 1, 1.2, 1);
        addLine("h2", kNapa, "Napa", 1, 6, 5);
        sellOnBackend(kNapa, 1);
        openPanel();
        QCOMPARE(m_panel->subTotal(), 7.2);
        auto* discount = child<QLineEdit>("discountInput");
        discount->setFocus();
        discount->selectAll();
        QTest::keyClicks(discount, "7");
        // A discount of 7 leaves 7.2 − 7 = 0.2 to pay.
        QCOMPARE(m_panel->payable(), 0.2);

        // A discount typed above the sub total is refused with a message, the input keeps what it had.
        QTest::keyClicks(discount, "0");
        QCOMPARE(discount->text(), QString("7"));
        QCOMPARE(m_panel->discountAmount(), 7.0);
        auto* snack = child<QLabel>("memoSnackBar");
        QVERIFY(snack->isVisible());
        QCOMPARE(snack->text(), QString("Discount cannot be more than the sub total (7.20)."));

        // Removing a line lowers the discount to the new sub total: the payable never goes below 0.
        QTest::mouseClick(m_panel->findChildren<QWidget*>("memoLineRow").at(1), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>("lineDeleteButton"), Qt::LeftButton);
        QTRY_COMPARE(m_panel->subTotal(), 1.2);
        // The discount of 7 is lowered to the new sub total 1.2, so the payable is 0.
        QCOMPARE(m_panel->discountAmount(), 1.2);
        QCOMPARE(discount->text(), QString("1.2"));
        QCOMPARE(m_panel->payable(), 0.0);
        QCOMPARE(child<QLabel>("payableValue")->text(), QString("0.00"));
        QCOMPARE(snack->text(), QString("Discount lowered to the sub total (1.20)."));
        // The lowered discount is also what is kept for a restart.
        QCOMPARE(m_counter->preferences().stringOr("memo_draft_discount"), QString("1.2"));
        // The saved sale is never negative.
        QCoro::waitFor(m_panel->handleSaveAndNew());
        QVERIFY(!messageBox());
        const QJsonArray sold = m_session->backend().rows("sell_history", { { "memo_id", "OWNER-00001" } });
        QCOMPARE(sold.size(), 1);
        QCOMPARE(sold.first().toObject().value("payable").toDouble(), 0.0);
    }

    void keptPaidFollowsEveryPayableChange()
    {
        addLine("h1", kNapa, "Napa", 2, 10, 7);
        openPanel();
        typePaid("15");
        QCOMPARE(m_counter->preferences().stringOr("memo_draft_paid"), QString("15"));
        // The line is written straight into memo_draft, so notify() tells the panel to reload the
        // draft.
        addLine("h2", "acexr", "Ace XR", 1, 5, 3);
        m_counter->notifier().notify();
        QTRY_COMPARE(m_panel->subTotal(), 25.0);
        // Paid followed the payable from the typed 15 to the new sub total 2 × 10 + 1 × 5 = 25.
        QCOMPARE(child<QLineEdit>("paidInput")->text(), QString("25.0"));
        QTRY_COMPARE(m_counter->preferences().stringOr("memo_draft_paid"), QString("25.0"));
        auto* discount = child<QLineEdit>("discountInput");
        discount->setFocus();
        discount->selectAll();
        QTest::keyClicks(discount, "5");
        // A discount of 5 lowers the kept Paid to 25 − 5 = 20.
        QCOMPARE(m_counter->preferences().stringOr("memo_draft_paid"), QString("20.0"));

        // After a restart Paid and Due are what was on screen.
        m_panel.reset();
        openPanel();
        QCOMPARE(child<QLineEdit>("paidInput")->text(), QString("20.0"));
        QCOMPARE(child<QLabel>("dueValue")->text(), QString("0.00"));
    }

    // A SALE put its line in `memo_draft` and the program was killed before the Paid that followed the line was
    // kept: the restart shows the Paid of both lines, and Save & New books no due the cashier never meant.
    void killAfterASaleRestoresThePaidOfItsLines()
    {
        openPanel();
        // Added after the panel is open, then notify() makes the panel read it. The kept Paid
        // becomes 2 × 1.2 = 2.4.
        addLine("h1", kNapa, "Napa", 2, 1.2, 1);
        m_counter->notifier().notify();
        QTRY_COMPARE(m_counter->preferences().stringOr("memo_draft_paid"), QString("2.4"));
        // This line goes into the draft without a notify, and the panel is dropped before it could
        // follow, as in a kill after the sale.
        addLine("h2", "seclo20mg", "Seclo", 2, 6, 5.1);
        m_panel.reset();

        openPanel();
        QCOMPARE(m_panel->memoLines().size(), 2);
        // The restart recomputes from both lines: 2.4 + 2 × 6 = 14.4, with Paid and kept Paid
        // following it.
        QCOMPARE(child<QLabel>("payableValue")->text(), QString("14.40"));
        QCOMPARE(child<QLineEdit>("paidInput")->text(), QString("14.4"));
        QCOMPARE(child<QLabel>("dueValue")->text(), QString("0.00"));
        QCOMPARE(m_counter->preferences().stringOr("memo_draft_paid"), QString("14.4"));
        QCoro::waitFor(m_panel->handleSaveAndNew());
        QVERIFY(!messageBox());
        const auto sold = m_session->rpcCalls("save_sell_history_and_memo");
        QCOMPARE(sold.size(), 1);
        // The save sends Paid and Due as text. Due is 14.4 − 14.4 = 0.
        QCOMPARE(sold.first().value("p_paid").toString(), QString("14.4"));
        QCOMPARE(sold.first().value("p_due").toString(), QString("0.0"));
    }

    void unansweredSaveIsRestoredAfterTheTimeLimit()
    {
        addLine("h1", kNapa, "Napa", 2, 10, 7);
        openPanel();
        QTRY_COMPARE(m_panel->memoNumberText(), QString("OWNER-00001"));
        // A 700 ms limit against a 60-second delay makes the save call time out. The snack bar is
        // sampled at 400 ms, before the timeout.
        m_session->client().setDefaultTimeoutMs(700);
        m_session->backend().injectDelay("save_sell_history_and_memo", 60000);
        QString shownWhileSaving;
        QTimer::singleShot(400, m_panel.get(), [this, &shownWhileSaving] {
            auto* snack = child<QLabel>("memoSnackBar");
            shownWhileSaving = snack->isVisible() ? snack->text() : QString();
        });
        QCoro::waitFor(m_panel->handleSaveAndNew());
        // The default limit is restored so later calls in this test are not cut at 700 ms.
        m_session->client().setDefaultTimeoutMs(backend::SupabaseClient::kDefaultTimeoutMs);
        QCOMPARE(shownWhileSaving, QString("Saving..."));
        QMessageBox* box = messageBox();
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QString("Alert"));
        // The sale history went out and got no answer: it may be stored.
        QCOMPARE(box->text(),
                 QString("The sale may be saved in part (Request timed out: no answer from the server within "
                         "700 ms). It is back on the memo; press Save & New to finish saving it: nothing is saved "
                         "twice."));
        QVERIFY(!child<QLabel>("memoSnackBar")->isVisible());
        QCOMPARE(m_panel->memoLines().size(), 1);
        QCOMPARE(MemoDB::database().scalar("SELECT COUNT(*) FROM memo_draft").toInt(), 1);
        // The number stays reserved, so the next try finishes under OWNER-00001 rather than taking
        // a new one.
        QVERIFY(m_panel->isReserved());
        box->close();

        // A try that cannot reach the server changes nothing of that.
        m_session->backend().setOffline(true);
        QCoro::waitFor(m_panel->handleSaveAndNew());
        m_session->backend().setOffline(false);
        QVERIFY(messageBox());
        QVERIFY2(messageBox()->text().startsWith("The sale may be saved in part ("), qPrintable(messageBox()->text()));
        messageBox()->close();

        // Saved again once the backend answers; the late first attempt is answered as done.
        m_session->backend().clearInjections();
        QCoro::waitFor(m_panel->handleSaveAndNew());
        QVERIFY(!messageBox());
        QCOMPARE(m_session->backend().rows("sell_history", { { "memo_id", "OWNER-00001" } }).size(), 1);
        QVERIFY(m_panel->memoLines().isEmpty());
    }

    // A save cut off after the sale history and the cash booking were applied (the booking's answer lost), then a
    // sign-out: the next cashier of the account gets the memo back under the number it was reserved with, and
    // Save & New finishes that save instead of booking the sale again under a new number.
    void partSavedMemoIsFinishedOnceByTheNextCashier()
    {
        // The username user2 gives the USER2 prefix. The restart below uses user3.
        m_counter->preferences().setString("username", "user2");
        addLine("h1", kNapa, "Napa", 2, 10, 7);
        addLine("h2", "acexr", "Ace XR", 3, 7, 5);
        openPanel();
        QTRY_COMPARE(m_panel->memoNumberText(), QString("USER2-00001"));
        // The payable is 2 × 10 + 3 × 7 = 41.
        QCOMPARE(m_panel->payable(), 41.0);
        const double cashBefore = methodAmount("cash");
        m_session->client().setDefaultTimeoutMs(700);
        // The cash booking is applied but its answer is held past the 700 ms limit, so the panel
        // cannot tell the booking happened.
        m_session->backend().injectAnswerHold("increment_client_payment_method", 60000);
        QCoro::waitFor(m_panel->handleSaveAndNew());
        m_session->client().setDefaultTimeoutMs(backend::SupabaseClient::kDefaultTimeoutMs);
        m_session->backend().clearInjections();
        QMessageBox* box = messageBox();
        QVERIFY(box);
        QVERIFY2(box->text().startsWith("The sale may be saved in part ("), qPrintable(box->text()));
        box->close();
        // The sale history was stored before the lost answer, one row per line, and the cash was
        // booked once.
        QCOMPARE(m_session->backend().rows("sell_history", { { "memo_id", "USER2-00001" } }).size(), 2);
        QTRY_COMPARE(methodAmount("cash"), cashBefore + 41);

        m_panel.reset();
        m_counter->preferences().setString("username", "user3");
        openPanel();
        QCOMPARE(m_panel->memoLines().size(), 2);
        // The new cashier gets the memo back under the reserved USER2 number, not a USER3 one.
        QTRY_COMPARE(m_panel->memoNumberText(), QString("USER2-00001"));
        QVERIFY(m_panel->isReserved());
        QCoro::waitFor(m_panel->handleSaveAndNew());
        QVERIFY(!messageBox());
        QVERIFY(m_panel->memoLines().isEmpty());
        // Finishing the save adds no sell_history row and no second cash booking.
        // increment_memo_counter was called only for the first reservation.
        QCOMPARE(m_session->backend().rows("sell_history", { { "memo_id", "USER2-00001" } }).size(), 2);
        QVERIFY(m_session->backend().rows("sell_history", { { "memo_id", "USER3-00002" } }).isEmpty());
        QCOMPARE(methodAmount("cash"), cashBefore + 41);
        QCOMPARE(m_session->rpcCalls("increment_memo_counter").size(), 1);
        QVERIFY(FinalMemoDB::getFinalMemoByMemoId(m_session->shop().uid, "USER2-00001"));
        QVERIFY(CheckoutPipeline::unfinishedMemoIds(&m_session->client()).isEmpty());
        // The memo that follows takes the next counter value, 2, with the new cashier's prefix.
        QCOMPARE(m_panel->memoNumberText(), QString("USER3-00002"));
    }

    void unansweredNumberReservationKeepsTheMemoAndSaysItWasNotSaved()
    {
        addLine("h1", kNapa, "Napa", 2, 10, 7);
        openPanel();
        QTRY_COMPARE(m_panel->memoNumberText(), QString("OWNER-00001"));
        m_session->client().setDefaultTimeoutMs(500);
        // Both counter calls are delayed past the 500 ms limit, so no number can be reserved.
        // Nothing is saved and the memo stays unreserved.
        m_session->backend().injectDelay("increment_memo_counter", 60000);
        m_session->backend().injectDelay("get_or_create_memo_counter", 60000);
        QCoro::waitFor(m_panel->handleSaveAndNew());
        m_session->client().setDefaultTimeoutMs(backend::SupabaseClient::kDefaultTimeoutMs);
        m_session->backend().clearInjections();
        QMessageBox* box = messageBox();
        QVERIFY(box);
        QCOMPARE(box->text(),
                 QString("Unable to generate memo ID.\nThe sale was NOT saved. It is still on the memo; "
                         "press Save & New to try again."));
        box->close();
        QCOMPARE(m_panel->memoLines().size(), 1);
        QVERIFY(!m_panel->isReserved());
        QVERIFY(m_session->backend().rows("sell_history").isEmpty());

        // With the injections cleared, the retry reserves and saves under OWNER-00001.
        QCoro::waitFor(m_panel->handleSaveAndNew());
        QVERIFY(!messageBox());
        QCOMPARE(m_session->backend().rows("sell_history", { { "memo_id", "OWNER-00001" } }).size(), 1);
    }

    // The server takes a number for the memo but the answers are lost: the header shows no forecast the memo will
    // not get, and the reservation is asked again under its key, less often each time, until an answer comes; the
    // header then shows the number the memo is saved under, before the cashier presses anything again.
    void lostReservationAnswersShowTheNumberTheMemoGets_data()
    {
        QTest::addColumn<int>("lost");
        // The number of reservation requests whose answers are lost before the test clears the
        // hold.
        QTest::newRow("one answer lost") << 1;
        QTest::newRow("three answers lost") << 3;
    }
    void lostReservationAnswersShowTheNumberTheMemoGets()
    {
        QFETCH(int, lost);
        addLine("h1", kNapa, "Napa", 2, 10, 7);
        openPanel();
        QTRY_COMPARE(m_panel->memoNumberText(), QString("OWNER-00001"));
        m_session->client().setDefaultTimeoutMs(300);
        // A 1500 ms hold against a 300 ms limit: the server takes the number but every answer
        // inside the hold is lost.
        m_session->backend().injectAnswerHold("increment_memo_counter", 1500);
        QCoro::waitFor(m_panel->handleSaveAndNew());
        QVERIFY(messageBox());
        messageBox()->close();
        QVERIFY(!m_panel->isReserved());
        // Without an answer the header shows Loading instead of the forecast 00001, which the memo
        // might not get.
        QCOMPARE(m_panel->memoNumberText(), QString("OWNER-Loading..."));
        // Waits until `lost` requests have been sent, then clears the hold so the next retry's
        // answer arrives.
        QTRY_COMPARE_WITH_TIMEOUT(m_session->rpcCalls("increment_memo_counter").size(), lost, 10000);
        m_session->backend().clearInjections();

        QTRY_COMPARE_WITH_TIMEOUT(m_panel->memoNumberText(), QString("OWNER-00001"), 15000);
        m_session->client().setDefaultTimeoutMs(backend::SupabaseClient::kDefaultTimeoutMs);
        QVERIFY(m_panel->isReserved());
        const auto asks = m_session->rpcCalls("increment_memo_counter");
        // All lost + 1 requests carry the first request's key, so the server counts them as one
        // reservation and the memo keeps 00001.
        QCOMPARE(asks.size(), lost + 1);
        for (const auto& ask : asks)
            QCOMPARE(ask.value("p_idempotency_key"), asks.first().value("p_idempotency_key"));
        QCoro::waitFor(m_panel->handleSaveAndNew());
        QVERIFY(!messageBox());
        QCOMPARE(m_session->backend().rows("sell_history", { { "memo_id", "OWNER-00001" } }).size(), 1);
        QTRY_COMPARE(m_panel->memoNumberText(), QString("OWNER-00002"));
    }

    // The counter is not answered at start-up: the memo shows the number it had reserved and is saved under it,
    // and the counter is read again until it answers.
    void reservedNumberStandsWhileTheCounterIsNotAnswered()
    {
        addLine("h1", kNapa, "Napa", 2, 10, 7);
        openPanel();
        // Reserves the number while online, so it is kept for the rebuilt panel.
        QVERIFY(QCoro::waitFor(m_panel->ensureMemoIdLocked()));
        m_panel.reset();
        m_session->backend().setOffline(true);
        // Built directly rather than through openPanel, whose wait needs the backend's answers.
        // The header must show the kept reservation without any.
        m_panel = std::make_unique<MemoBlankPanel>(m_counter->services());
        m_panel->show();
        QCOMPARE(m_panel->memoNumberText(), QString("OWNER-00001"));
        QVERIFY(m_panel->isReserved());
        m_session->backend().setOffline(false);
        // Once back online, the counter is read again until it answers with 1.
        QTRY_COMPARE_WITH_TIMEOUT(m_panel->memoCounter(), std::optional<qint64>(1), 5000);
        QCoro::waitFor(m_panel->handleSaveAndNew());
        QVERIFY(!messageBox());
        // The save uses the kept reservation and makes no second increment.
        QCOMPARE(m_session->rpcCalls("increment_memo_counter").size(), 1);
        QCOMPARE(m_session->backend().rows("sell_history", { { "memo_id", "OWNER-00001" } }).size(), 1);
    }

    void droppedConnectionSaysTheSaleWasNotSaved()
    {
        addLine("h1", kNapa, "Napa", 2, 10, 7);
        openPanel();
        // The number is reserved first, so the offline save fails after reservation and says the
        // sale was not saved.
        QVERIFY(QCoro::waitFor(m_panel->ensureMemoIdLocked()));
        m_session->backend().setOffline(true);
        QCoro::waitFor(m_panel->handleSaveAndNew());
        m_session->backend().setOffline(false);
        QMessageBox* box = messageBox();
        QVERIFY(box);
        QVERIFY2(box->text().startsWith("The sale was NOT saved ("), qPrintable(box->text()));
        QVERIFY(box->text().endsWith("press Save & New to save it again."));
        QCOMPARE(m_panel->memoLines().size(), 1);
    }

    void uniqueViolationOfAnotherConstraintRestoresTheMemo()
    {
        addLine("h1", kNapa, "Napa", 2, 10, 7);
        addLine("h2", "acexr", "Ace XR", 4, 5, 3);
        openPanel();
        // Replaces the save call with one that always fails with a 409 unique violation, code
        // 23505, on the sell_history primary key.
        m_session->backend().registerRpc(
            "save_sell_history_and_memo", [](CallContext&, const QJsonObject&) -> QJsonValue {
                throw Fault(409, "duplicate key value violates unique constraint \"sell_history_pkey\"", "23505");
            });
        QCoro::waitFor(m_panel->handleSaveAndNew());
        QMessageBox* box = messageBox();
        QVERIFY(box);
        // The server's text is shown as it came. The memo and draft are restored, no final memo is
        // stored, and the payment step is never reached.
        QCOMPARE(box->text(), QString("duplicate key value violates unique constraint \"sell_history_pkey\""));
        QCOMPARE(m_panel->memoLines().size(), 2);
        QCOMPARE(MemoDB::database().scalar("SELECT COUNT(*) FROM memo_draft").toInt(), 2);
        QVERIFY(!FinalMemoDB::getFinalMemoByMemoId(m_session->shop().uid, "OWNER-00001"));
        QVERIFY(m_session->rpcCalls("increment_client_payment_method").isEmpty());
    }

    void longNamesElideAndHugeQuantitiesAreRefused()
    {
        const QString longName = "Paracetamol Extended Release Film Coated Tablet 665 mg (Strip of 10) Box";
        addLine("h1", kNapa, longName, 2, 10, 7);
        openPanel();
        auto* name = child<QLabel>("lineName");
        QCOMPARE(name->toolTip(), longName);
        // Two lines at most: the name is wider than the column, so it takes the second line, and no third.
        QVERIFY(name->width() < name->fontMetrics().horizontalAdvance(longName));
        QTRY_VERIFY(name->height() > name->fontMetrics().lineSpacing() + 4);
        QVERIFY(name->height() <= 2 * name->fontMetrics().lineSpacing() + 4);
        // The number columns keep inside the panel.
        auto* tp = m_panel->findChildren<QLabel*>("lineTp").first();
        // Maps the total label's right edge into panel coordinates to show the number columns stay
        // inside.
        QVERIFY(tp->mapTo(m_panel.get(), QPoint(tp->width(), 0)).x() <= m_panel->width());
        saveScreenshot("-long-name");

        QTest::mouseClick(m_panel->findChild<QWidget*>("memoLineRow"), Qt::LeftButton);
        auto* qty = child<QLineEdit>("lineQtyInput");
        qty->clear();
        // 100000 is above the quantity limit of 99999. The update is refused with a message and
        // nothing is sent.
        QTest::keyClicks(qty, "100000");
        m_session->backend().clearCallLog();
        QTest::mouseClick(child<QPushButton>("lineUpdateButton"), Qt::LeftButton);
        QTRY_VERIFY(messageBox());
        QCOMPARE(messageBox()->text(), QString("Qty cannot be more than 99999."));
        QVERIFY(m_session->rpcCalls("process_sell_transaction_update").isEmpty());
    }

    void splitDialog()
    {
        addLine("h1", kNapa, "Napa", 15, 10, 7);
        openPanel();
        QTRY_COMPARE(m_panel->paymentMethods().size(), 2);
        QTest::mouseClick(child<QPushButton>("methodRow"), Qt::LeftButton);
        PaymentMethodDialog* dialog = nullptr;
        QTRY_VERIFY(dialog = m_panel->findChild<PaymentMethodDialog*>());
        auto* cash = dialog->findChild<QLineEdit*>("methodInput_cash");
        auto* bkash = dialog->findChild<QLineEdit*>("methodInput_bkash");
        // The whole Paid of 15 × 10 = 150 starts on cash, with 0 on bkash.
        QCOMPARE(cash->text(), QString("150.0"));
        QCOMPARE(bkash->text(), QString("0.0"));
        const QSize calm = dialog->sizeHint();
        const QRect okPlace = dialog->findChild<QPushButton*>("dialogOk")->geometry();
        // The inputs now add up to 150 + 50.01 = 200.01 against a Paid of 150, so OK is disabled
        // and the error line shows.
        bkash->setText("50.01");
        QVERIFY(!dialog->findChild<QPushButton*>("dialogOk")->isEnabled());
        QVERIFY(dialog->findChild<QLabel*>("dialogError")->isVisibleTo(dialog));
        // The warning's line was kept free: nothing moves when it comes.
        QCOMPARE(dialog->sizeHint(), calm);
        QCOMPARE(dialog->findChild<QPushButton*>("dialogOk")->geometry(), okPlace);
        saveScreenshot("-split-warning", dialog);
        cash->setText("100");
        bkash->setText("50");
        QVERIFY(dialog->findChild<QPushButton*>("dialogOk")->isEnabled());
        QTest::mouseClick(dialog->findChild<QPushButton*>("dialogOk"), Qt::LeftButton);
        QCOMPARE(m_panel->methodLabel(), QString("Multiple"));
        QCOMPARE(m_panel->paymentSplit(), (PaymentSplit { { "cash", 100 }, { "bkash", 50 } }));
        // The split adds up to 100 + 50 = 150, so Paid keeps 150.0.
        QCOMPARE(child<QLineEdit>("paidInput")->text(), QString("150.0"));
        QVERIFY(child<QPushButton>("methodRow")->text().endsWith("Multiple"));
    }

    void memoNumberReservedAndFollowsTheCounter()
    {
        addLine("h1", kNapa, "Napa", 1, 10, 7);
        openPanel();
        QTRY_COMPARE(m_panel->memoNumberText(), QString("OWNER-00001"));
        // Another computer takes a number: the forecast follows the channel.
        m_session->backend().updateRows(
            "total_other_record",
            { { "owner_uid", m_session->shop().uid }, { "chart", "memo_count" }, { "record_date", "total" } },
            { { "cnta", 6 } });
        QTRY_COMPARE_WITH_TIMEOUT(m_panel->memoNumberText(), QString("OWNER-00007"), 5000);
        QVERIFY(QCoro::waitFor(m_panel->ensureMemoIdLocked()));
        QCOMPARE(m_panel->memoNumberText(), QString("OWNER-00007"));
        // Reserving takes the forecast 7 and keeps it in memo_locked_no.
        QCOMPARE(m_counter->preferences().intOr("memo_locked_no"), 7);
        // While reserved, counter changes leave the text alone.
        m_session->backend().updateRows(
            "total_other_record",
            { { "owner_uid", m_session->shop().uid }, { "chart", "memo_count" }, { "record_date", "total" } },
            { { "cnta", 9 } });
        // The counter moves to 9, but a reserved memo keeps showing 00007.
        QTRY_COMPARE_WITH_TIMEOUT(m_panel->memoCounter(), std::optional<qint64>(9), 5000);
        QCOMPARE(m_panel->memoNumberText(), QString("OWNER-00007"));
    }

    void reservationAnswersRefused_data()
    {
        QTest::addColumn<QJsonValue>("answer");
        QTest::newRow("zero") << QJsonValue(0);
        QTest::newRow("negative") << QJsonValue(-1);
        QTest::newRow("word") << QJsonValue("x");
    }
    void reservationAnswersRefused()
    {
        QFETCH(QJsonValue, answer);
        // The increment call answers each row's value: 0, -1 or a word. None is accepted as a memo
        // number, and nothing is marked reserved.
        m_session->backend().registerRpc("increment_memo_counter",
                                         [answer](CallContext&, const QJsonObject&) -> QJsonValue { return answer; });
        openPanel();
        QVERIFY(!QCoro::waitFor(m_panel->ensureMemoIdLocked()));
        QVERIFY(!m_panel->isReserved());
        QVERIFY(!m_counter->preferences().contains("memo_is_locked"));
    }

    void shopTexts()
    {
        openPanel();
        QTRY_VERIFY(m_panel->shopInfo().startsWith("Corvanta Demo Pharmacy"));
        QCOMPARE(m_panel->condition(), QString("Sold medicines are not returnable after 7 days."));
        QVERIFY(!child<QLabel>("shopInfoText")->isVisibleTo(m_panel.get()));
        QTest::mouseClick(child<QLabel>("shopInfoToggle"), Qt::LeftButton);
        QVERIFY(child<QLabel>("shopInfoText")->isVisibleTo(m_panel.get()));
        QVERIFY(child<QLabel>("memoIdLabel")->text().startsWith("Cash Memo ID: "));

        QTest::mouseClick(child<QLabel>("conditionToggle"), Qt::LeftButton);
        QTest::mouseClick(child<QLabel>("conditionText"), Qt::LeftButton);
        ShopTextDialog* dialog = nullptr;
        QTRY_VERIFY(dialog = m_panel->findChild<ShopTextDialog*>());
        // A condition of blanks only is saved as the placeholder, both on screen and in the call
        // to the server.
        dialog->findChild<QPlainTextEdit*>("shopTextInput")->setPlainText("   ");
        QTest::mouseClick(dialog->findChild<QPushButton*>("shopTextSave"), Qt::LeftButton);
        QTRY_COMPARE(m_panel->condition(), QString("Condition (click here)"));
        const auto calls = m_session->rpcCalls("update_client_shop_condition");
        QCOMPARE(calls.size(), 1);
        // The shop info is sent unchanged with the condition.
        QVERIFY(calls.first().value("p_shopinfo").toString().startsWith("Corvanta Demo Pharmacy"));
        QCOMPARE(calls.first().value("p_condition").toString(), QString("Condition (click here)"));

        // A failing save keeps the dialog open with the error.
        m_session->backend().injectError("update_client_shop_condition", "No write access");
        QTest::mouseClick(child<QLabel>("conditionText"), Qt::LeftButton);
        QTRY_VERIFY(dialog = m_panel->findChild<ShopTextDialog*>());
        // The reopened dialog starts empty, since the condition is only the placeholder.
        QCOMPARE(dialog->text(), QString());
        dialog->findChild<QPlainTextEdit*>("shopTextInput")->setPlainText("New rule");
        QTest::mouseClick(dialog->findChild<QPushButton*>("shopTextSave"), Qt::LeftButton);
        QTRY_VERIFY(dialog->findChild<QLabel*>("shopTextError")->isVisibleTo(dialog));
        QVERIFY(dialog->findChild<QLabel*>("shopTextError")->text().startsWith("Save failed: "));
        // The failed save leaves the condition as it was.
        QCOMPARE(m_panel->condition(), QString("Condition (click here)"));
    }

    void emptyMemoRemovesKeptFields()
    {
        // Kept customer and discount fields with no memo lines are removed when the panel opens.
        m_counter->preferences().setString("memo_draft_customer_mobile", "01711000000");
        m_counter->preferences().setString("memo_draft_discount", "5");
        openPanel();
        QTRY_VERIFY(!m_counter->preferences().contains("memo_draft_customer_mobile"));
        QVERIFY(!m_counter->preferences().contains("memo_draft_discount"));
    }

    /// The whole road: two lines, 5 % from the overlay, a split over two methods, a customer found by mobile, a
    /// reserved number; then a restart brings it all back.
    void memoSurvivesARestart()
    {
        // The sub total is 100 × 1.2 + 10 × 3 = 150.
        addLine("h1", kNapa, "Napa", 100, 1.2, 0.95);
        addLine("h2", "acexr", "Ace XR", 10, 3, 2.5);
        openPanel();
        QTRY_COMPARE(m_panel->paymentMethods().size(), 2);
        QCOMPARE(m_panel->subTotal(), 150.0);
        QTest::keyClicks(child<QLineEdit>("customerMobileInput"), "01711000000");
        QTRY_COMPARE_WITH_TIMEOUT(m_panel->customerStatus(), QString("Found"), 5000);
        QTest::mouseClick(child<QLineEdit>("discountInput"), Qt::LeftButton);
        QTRY_VERIFY(m_panel->isDiscountOverlayShown());
        QTest::mouseClick(child<QPushButton>("percentRow_5"), Qt::LeftButton);
        // 5 % of 150 is 7.5, and the whole amount 7 is taken. The payable is 150 − 7 + 250.5 =
        // 393.5.
        QCOMPARE(m_panel->discountAmount(), 7.0);
        QCOMPARE(m_panel->payable(), 393.5);

        QTest::mouseClick(child<QPushButton>("methodRow"), Qt::LeftButton);
        PaymentMethodDialog* dialog = nullptr;
        QTRY_VERIFY(dialog = m_panel->findChild<PaymentMethodDialog*>());
        dialog->findChild<QLineEdit*>("methodInput_cash")->setText("300");
        // The split 300 + 93.5 adds up to the payable of 393.5.
        dialog->findChild<QLineEdit*>("methodInput_bkash")->setText("93.5");
        QTest::mouseClick(dialog->findChild<QPushButton*>("dialogOk"), Qt::LeftButton);
        QCOMPARE(m_panel->methodLabel(), QString("Multiple"));
        QVERIFY(QCoro::waitFor(m_panel->ensureMemoIdLocked()));
        const QString number = m_panel->memoNumberText();
        QTest::mouseClick(child<QLabel>("shopInfoToggle"), Qt::LeftButton);
        QTest::mouseClick(child<QLabel>("conditionToggle"), Qt::LeftButton);
        // Waits for the tooltip bubble to go, so the screenshot shows the panel alone.
        QTRY_VERIFY_WITH_TIMEOUT(!m_panel->findChild<MobileTooltipBubble*>(), 4000);
        saveScreenshot();

        m_panel.reset();
        // A later visit of the customer changed the due on the backend: the restart reads it afresh.
        m_session->backend().updateRows("customer_due", { { "mobile", "01711000000" } }, { { "amount", 300 } });
        openPanel();
        QCOMPARE(m_panel->findChildren<QFrame*>("memoLine").size(), 2);
        QCOMPARE(child<QLineEdit>("customerMobileInput")->text(), QString("01711000000"));
        // "7", or "7.0" when the discount input lost the focus to the dialog (no focus moves under a bare X server).
        QCOMPARE(Amounts::parseOr(child<QLineEdit>("discountInput")->text(), -1), 7.0);
        QCOMPARE(m_panel->discountAmount(), 7.0);
        QCOMPARE(m_panel->paymentSplit(), (PaymentSplit { { "cash", 300 }, { "bkash", 93.5 } }));
        QTRY_COMPARE(m_panel->methodLabel(), QString("Multiple"));
        QTRY_COMPARE_WITH_TIMEOUT(m_panel->customerStatus(), QString("Found"), 5000);
        QCOMPARE(child<QLineEdit>("customerNameInput")->text(), QString("Rahim"));
        QCOMPARE(m_panel->previousDue(), 300.0);
        QTRY_COMPARE(m_panel->memoNumberText(), number);
        QVERIFY(m_panel->isReserved());
        m_session->backend().clearCallLog();
        QVERIFY(QCoro::waitFor(m_panel->ensureMemoIdLocked()));
        // The number came back reserved, so locking again makes no counter call.
        QVERIFY(m_session->rpcCalls("increment_memo_counter").isEmpty());
    }

    void invalidMemoIsNeitherPrintedNorSaved_data()
    {
        // withLine adds one line of 2 × 10 = 20 with a Paid of 5, leaving a due of 15 and no
        // mobile. Without it the memo is empty.
        QTest::addColumn<bool>("withLine");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");
        const QString noLines = "No items in memo. Please add items first.";
        const QString dueNeedsMobile = "Must keep record for due. Input mobile number to print and keep record.";
        QTest::newRow("print, empty memo") << false << "printButton" << noLines;
        QTest::newRow("save, empty memo") << false << "saveNewButton" << noLines;
        QTest::newRow("print, due without mobile") << true << "printButton" << dueNeedsMobile;
        QTest::newRow("save, due without mobile") << true << "saveNewButton" << dueNeedsMobile;
    }
    void invalidMemoIsNeitherPrintedNorSaved()
    {
        QFETCH(bool, withLine);
        QFETCH(QString, button);
        QFETCH(QString, message);
        if (withLine)
            addLine("h1", kNapa, "Napa", 2, 10, 7);
        openPanel();
        if (withLine)
            typePaid("5");
        QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton);
        QMessageBox* box = messageBox();
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QString("Alert"));
        QCOMPARE(box->text(), message);
        // Both buttons refuse before any work starts: nothing is saving or printing, nothing is
        // reserved, and no call reaches the server.
        QVERIFY(!m_panel->isSaving() && !m_panel->isPrinting());
        QVERIFY(child<QPushButton>("printButton")->isEnabled());
        QVERIFY(!m_panel->isReserved());
        QVERIFY(m_session->rpcCalls("increment_memo_counter").isEmpty());
        QVERIFY(m_session->rpcCalls("save_sell_history_and_memo").isEmpty());
        QCOMPARE(m_panel->memoLines().size(), withLine ? 1 : 0);
    }

    // No printer is saved and the printer selection is dismissed: the number is reserved, nothing is printed and
    // the memo counts as printed, dated by this Print.
    void printWithoutPrinterReservesTheNumber()
    {
        addLine("h1", kNapa, "Napa", 2, 10, 7);
        openPanel();
        QTRY_COMPARE(m_panel->memoNumberText(), QString("OWNER-00001"));
        const QDateTime earlier = QDateTime::currentDateTime().addSecs(-3600);
        // Dated an hour back so the check below can see Print move the date to its own time.
        m_panel->setMemoDateTime(earlier);
        QCoro::waitFor(m_panel->handlePrint());
        QVERIFY(!messageBox());
        QVERIFY(m_panel->isPrinted());
        QVERIFY(m_panel->isReserved());
        QVERIFY(m_panel->memoDateTime() > earlier);
        QCOMPARE(m_counter->preferences().intOr("memo_locked_no"), 1);
        // A dismissed printer selection still reserves the number once and marks the memo printed.
        QCOMPARE(m_session->rpcCalls("increment_memo_counter").size(), 1);
        // A second Print keeps the number and moves the date-time to itself.
        m_panel->setMemoDateTime(earlier);
        QCoro::waitFor(m_panel->handlePrint());
        // A second Print keeps the reservation without another counter call.
        QCOMPARE(m_session->rpcCalls("increment_memo_counter").size(), 1);
        QVERIFY(m_panel->memoDateTime() > earlier);
        QCOMPARE(m_panel->memoNumberText(), QString("OWNER-00001"));
    }

    // The memo's date, the sale day of a memo without one and the next memo's date are the given clock's.
    void savedMemoIsDatedByTheGivenClock()
    {
        // 23:50 on 29 February 2024, so 15 minutes later is 00:05 on 1 March.
        MockClock clock(QDateTime(QDate(2024, 2, 29), QTime(23, 50)));
        m_counter->setClock(&clock);
        addLine("h1", kNapa, "Napa", 2, 10, 7);
        openPanel();
        QCOMPARE(m_panel->memoDateTime(), clock.now());
        typePaid("20");
        // The next memo opens on the next day: midnight passes while the sale is stored, after the press and
        // before the save ends.
        QObject midnight;
        bool passed = false;
        connect(&m_session->backend(), &localbackend::LocalBackend::rowChanged, &midnight,
                [&clock, &passed](const QString& table) {
                    // std::exchange lets only the first sell_history change advance the clock.
                    if (table == "sell_history" && !std::exchange(passed, true))
                        clock.advanceSeconds(15 * 60);
                });
        QTest::mouseClick(child<QPushButton>("saveNewButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!m_panel->isSaving() && m_panel->memoLines().isEmpty(), 10000);
        QVERIFY(!messageBox());

        const auto sold = m_session->rpcCalls("save_sell_history_and_memo");
        QCOMPARE(sold.size(), 1);
        // The sale keeps the time of the press, before midnight, in day-month-year form with
        // AM/PM.
        QCOMPARE(sold.first().value("p_date_time").toString(), QString("29-02-2024 11:50 PM"));
        QCOMPARE(
            m_session->rpcCalls("apply_company_itemdaymonthlfst_amount_updates").first().value("p_today").toString(),
            QString("2024-02-29"));
        const auto saved = FinalMemoDB::getFinalMemoByMemoId(m_session->shop().uid, "OWNER-00001");
        QVERIFY(saved);
        QCOMPARE(saved->value("memo_date").toString(), QString("2024-02-29"));
        // The next memo is dated by the clock after the advance: 00:05 on 1 March.
        QCOMPARE(m_panel->memoDateTime(), QDateTime(QDate(2024, 3, 1), QTime(0, 5)));
    }

    void saveAndNewStoresTheSaleAndStartsTheNextMemo()
    {
        addLine("h1", kNapa, "Napa", 2, 10, 7);
        addLine("h2", "acexr", "Ace XR", 4, 5, 3);
        // A kept sale date. The day updates must use it instead of the clock's day.
        m_counter->preferences().setString("memo_sell_date", "2025-03-04");
        int focused = 0;
        // Counts the calls of the focus-search callback, which must run once when the next memo
        // starts.
        openPanel([&] { ++focused; });
        QTest::keyClicks(child<QLineEdit>("customerMobileInput"), "01711000000");
        QTRY_COMPARE_WITH_TIMEOUT(m_panel->customerStatus(), QString("Found"), 5000);
        typePaid("100");
        const double cashBefore = methodAmount("cash");

        // The 300 ms delay keeps the save running long enough to check the state between the clear
        // and the save's end.
        m_session->backend().injectDelay("save_sell_history_and_memo", 300);
        QTest::mouseClick(child<QPushButton>("saveNewButton"), Qt::LeftButton);
        // The panel is cleared as soon as the number is reserved, while the save goes on.
        QTRY_VERIFY(m_panel->memoLines().isEmpty());
        QVERIFY(m_panel->isSaving());
        // The draft rows stay in memo_draft until the save is done, though the panel is already
        // cleared.
        QCOMPARE(MemoDB::database().scalar("SELECT COUNT(*) FROM memo_draft").toInt(), 2);
        QCOMPARE(child<QLineEdit>("customerMobileInput")->text(), QString());
        QCOMPARE(child<QLineEdit>("paidInput")->text(), QString("0"));
        QVERIFY(!child<QPushButton>("printButton")->isEnabled());
        QCOMPARE(child<QLabel>("memoSnackBar")->text(), QString("Saving..."));
        QTRY_VERIFY_WITH_TIMEOUT(!m_panel->isSaving(), 10000);
        QVERIFY(!messageBox());

        const QString uid = m_session->shop().uid;
        QCOMPARE(m_session->backend().rows("sell_history", { { "memo_id", "OWNER-00001" } }).size(), 2);
        QCOMPARE(methodAmount("cash"), cashBefore + 100);
        const auto calls = m_session->rpcCalls("save_sell_history_and_memo");
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().value("p_prev_due").toString(), QString("250.5"));
        // The sub total is 2 × 10 + 4 × 5 = 40, plus the previous due of 250.5, which is 290.5.
        // Less the 100 paid, the due is 190.5.
        QCOMPARE(calls.first().value("p_due").toString(), QString("190.5"));
        QCOMPARE(
            m_session->rpcCalls("apply_company_itemdaymonthlfst_amount_updates").first().value("p_today").toString(),
            QString("2025-03-04"));
        const auto due = m_session->rpcCalls("save_customer_due_record");
        QCOMPARE(due.size(), 1);
        QCOMPARE(due.first().value("p_current_due").toDouble(), 190.5);
        const auto saved = FinalMemoDB::getFinalMemoByMemoId(uid, "OWNER-00001");
        QVERIFY(saved);
        QCOMPARE(saved->value("paid").toDouble(), 100.0);
        QCOMPARE(saved->value("item_count").toInt(), 2);

        // The next memo: nothing kept, the number released, the search box has the focus.
        QCOMPARE(MemoDB::database().scalar("SELECT COUNT(*) FROM memo_draft").toInt(), 0);
        // None of the kept memo fields survives a finished save.
        for (const QString& key : { "memo_sell_date", "memo_running_mode", "memo_is_locked", "memo_locked_no",
                                    "memo_draft_customer_name", "memo_draft_customer_mobile", "memo_draft_discount",
                                    "memo_draft_paid", "memo_draft_previous_due", "memo_draft_condition",
                                    "memo_draft_payment_methods", "memo_draft_paid_payable", "memo_draft_paid_typed" })
            QVERIFY2(!m_counter->preferences().contains(key), qPrintable(key));
        QVERIFY(!m_panel->isReserved());
        QVERIFY(!m_panel->isPrinted());
        QCOMPARE(m_panel->memoNumberText(), QString("OWNER-00002"));
        QCOMPARE(focused, 1);
        QVERIFY(child<QPushButton>("printButton")->isEnabled());
    }

    // A failure at any backend step puts the whole memo back under its reserved number; the steps done before stay
    // done, and saving again completes without storing anything twice.
    void failedSaveRestoresTheMemoAndTheRetrySavesOnce_data()
    {
        QTest::addColumn<int>("failing");
        // One row per step, with the row named after the step.
        for (int k = 0; k < kSteps.size(); ++k)
            QTest::newRow(qPrintable(kSteps.at(k))) << k;
    }
    void failedSaveRestoresTheMemoAndTheRetrySavesOnce()
    {
        QFETCH(int, failing);
        addLine("h1", kNapa, "Napa", 2, 10, 7);
        addLine("h2", "acexr", "Ace XR", 4, 5, 3);
        openPanel();
        QTest::keyClicks(child<QLineEdit>("customerMobileInput"), "01711000000");
        QTRY_COMPARE_WITH_TIMEOUT(m_panel->customerStatus(), QString("Found"), 5000);
        typePaid("100");
        const double cashBefore = methodAmount("cash");
        // The panel shows the message without the leading Exception: that the server gives it.
        m_session->backend().injectError(kSteps.at(failing), "Exception: Injected failure");

        QCoro::waitFor(m_panel->handleSaveAndNew());
        QMessageBox* box = messageBox();
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QString("Alert"));
        QCOMPARE(box->text(), QString("Injected failure"));
        for (int k = 0; k < kSteps.size(); ++k)
            QCOMPARE(m_session->rpcCalls(kSteps.at(k)).size(), k <= failing ? 1 : 0);
        QCOMPARE(m_panel->memoLines().size(), 2);
        QCOMPARE(m_panel->findChildren<QFrame*>("memoLine").size(), 2);
        QCOMPARE(m_panel->subTotal(), 40.0);
        QCOMPARE(child<QLineEdit>("customerMobileInput")->text(), QString("01711000000"));
        QCOMPARE(child<QLineEdit>("customerNameInput")->text(), QString("Rahim"));
        QCOMPARE(child<QLineEdit>("paidInput")->text(), QString("100"));
        QCOMPARE(m_panel->previousDue(), 250.5);
        QVERIFY(m_panel->isReserved());
        QCOMPARE(m_panel->memoNumberText(), QString("OWNER-00001"));
        QCOMPARE(MemoDB::database().scalar("SELECT COUNT(*) FROM memo_draft").toInt(), 2);
        QCOMPARE(m_counter->preferences().stringOr("memo_draft_paid"), QString("100"));
        box->close();

        m_session->backend().clearInjections();
        QCoro::waitFor(m_panel->handleSaveAndNew());
        QVERIFY(!messageBox());
        // The retry reuses the reserved number. Each row, cash amount and due record shows up
        // exactly once.
        QCOMPARE(m_session->rpcCalls("increment_memo_counter").size(), 1);
        QCOMPARE(m_session->backend().rows("sell_history", { { "memo_id", "OWNER-00001" } }).size(), 2);
        QCOMPARE(methodAmount("cash"), cashBefore + 100);
        // Two lines give two rows of the day's item sales.
        QCOMPARE(m_session->backend().rows("day_item_sell").size(), 2);
        QCOMPARE(m_session->backend()
                     .rows("customer_due", { { "customer", "record" }, { "mobile", "01711000000" } })
                     .first()
                     .toObject()
                     .value("buy_hist")
                     .toArray()
                     .size(),
                 1);
        QVERIFY(FinalMemoDB::getFinalMemoByMemoId(m_session->shop().uid, "OWNER-00001"));
        QVERIFY(m_panel->memoLines().isEmpty());
    }

    // Another desk collects part of the customer's due while the memo is open: the save is refused and books
    // nothing, the memo comes back with the due as it stands now and with the Paid or split the cashier typed, and
    // the next save books that. A Paid the memo filled in itself follows the payable.
    void previousDueCollectedElsewhereKeepsWhatWasTyped_data()
    {
        // The way Paid was set: typed, split over two methods, or left as the memo filled it in.
        QTest::addColumn<QString>("entry"); // "typed", "split" or "none"
        QTest::addColumn<QString>("paidText");
        QTest::addColumn<double>("due");
        QTest::addColumn<double>("cash");
        QTest::addColumn<double>("bkash");
        QTest::addColumn<QString>("message");
        // Napa 2 x 10 and a due of 250.5 (payable 270.5); 50 of the due is collected at another desk.
        QTest::newRow("typed Paid") << "typed"
                                    << "100" << 120.5 << 100.0 << 0.0
                                    << "The customer's due changed from 250.50 to 200.50 on another computer. Paid "
                                       "stays 100.00; Due is now 120.50. Check and save again.";
        QTest::newRow("split") << "split"
                               << "100.0" << 120.5 << 60.0 << 40.0
                               << "The customer's due changed from 250.50 to 200.50 on another computer. Paid stays "
                                  "100.00; Due is now 120.50. Check and save again.";
        // Paid that was only filled in follows the new payable of 220.5, so the due becomes 0.
        QTest::newRow("filled in by the memo") << "none"
                                               << "220.5" << 0.0 << 220.5 << 0.0
                                               << "The customer's due changed from 250.50 to 200.50 on another "
                                                  "computer. Paid is now 220.50; Due is now 0.00. Check and save "
                                                  "again.";
    }
    void previousDueCollectedElsewhereKeepsWhatWasTyped()
    {
        QFETCH(QString, entry);
        QFETCH(QString, paidText);
        QFETCH(double, due);
        QFETCH(double, cash);
        QFETCH(double, bkash);
        QFETCH(QString, message);
        addLine("h1", kNapa, "Napa", 2, 10, 7);
        openPanel();
        QTest::keyClicks(child<QLineEdit>("customerMobileInput"), "01711000000");
        QTRY_COMPARE_WITH_TIMEOUT(m_panel->customerStatus(), QString("Found"), 5000);
        QCOMPARE(m_panel->previousDue(), 250.5);
        if (entry == "typed")
            typePaid("100");
        else if (entry == "split")
            splitPaid("60", "40");
        // Saved to show that the method label comes back unchanged after the refused save.
        const QString label = m_panel->methodLabel();
        // Runs on the same client while the memo is open, as a second desk would.
        collectElsewhere(50);
        const QJsonArray recordBefore = m_session->backend().rows("customer_due", { { "mobile", "01711000000" } });
        const double cashBefore = methodAmount("cash");
        const double bkashBefore = methodAmount("bkash");

        QCoro::waitFor(m_panel->handleSaveAndNew());
        QMessageBox* box = messageBox();
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QString("Alert"));
        QCOMPARE(box->text(), message);
        // Nothing was booked, and the memo shows what the customer owes now beside what the cashier typed.
        QVERIFY(m_session->backend().rows("sell_history", { { "memo_id", "OWNER-00001" } }).isEmpty());
        QCOMPARE(methodAmount("cash"), cashBefore);
        // The customer's due rows are exactly as before the save, so the refused save booked
        // nothing.
        QCOMPARE(m_session->backend().rows("customer_due", { { "mobile", "01711000000" } }), recordBefore);
        QCOMPARE(m_panel->memoLines().size(), 1);
        QCOMPARE(m_panel->previousDue(), 200.5);
        QCOMPARE(m_panel->payable(), 220.5);
        QCOMPARE(child<QLineEdit>("paidInput")->text(), paidText);
        QCOMPARE(child<QLabel>("dueValue")->text(), Amounts::moneyText(due));
        QCOMPARE(m_panel->methodLabel(), label);
        // The kept previous due and Paid already hold the new values, so a restart would show the
        // same memo.
        QCOMPARE(m_counter->preferences().doubleOr("memo_draft_previous_due"), 200.5);
        QCOMPARE(m_counter->preferences().stringOr("memo_draft_paid"), paidText);
        QVERIFY(m_panel->isReserved());
        if (entry == "typed") {
            saveScreenshot("-due-changed");
            saveScreenshot("-due-changed-alert", box);
        }
        box->close();

        // Saved again as told, with nothing retyped: booked as shown.
        QCoro::waitFor(m_panel->handleSaveAndNew());
        QVERIFY(!messageBox());
        const QJsonArray saved = m_session->backend().rows("sell_history", { { "memo_id", "OWNER-00001" } });
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().toObject().value("prev_due").toDouble(), 200.5);
        QCOMPARE(saved.first().toObject().value("paid").toDouble(), Amounts::parseOr(paidText, -1));
        QCOMPARE(saved.first().toObject().value("due").toDouble(), due);
        QCOMPARE(m_session->backend()
                     .rows("customer_due", { { "customer", "person" }, { "mobile", "01711000000" } })
                     .first()
                     .toObject()
                     .value("amount")
                     .toDouble(),
                 due);
        QCOMPARE(methodAmount("cash"), cashBefore + cash);
        QCOMPARE(methodAmount("bkash"), bkashBefore + bkash);
    }

    // The same when the program was closed with the memo open: the restart reads the due again, keeps what the
    // cashier typed and says what moved.
    void dueMovedWhileClosedKeepsTheTypedPaid()
    {
        addLine("h1", kNapa, "Napa", 2, 10, 7);
        openPanel();
        QTest::keyClicks(child<QLineEdit>("customerMobileInput"), "01711000000");
        QTRY_COMPARE_WITH_TIMEOUT(m_panel->customerStatus(), QString("Found"), 5000);
        splitPaid("60", "40");
        // The memo is closed with the split set, and the due is collected while no panel is open.
        m_panel.reset();
        collectElsewhere(50);

        openPanel();
        QTRY_COMPARE_WITH_TIMEOUT(m_panel->previousDue(), 200.5, 5000);
        QCOMPARE(child<QLineEdit>("paidInput")->text(), QString("100.0"));
        QCOMPARE(m_panel->paymentSplit(), (PaymentSplit { { "cash", 60 }, { "bkash", 40 } }));
        QCOMPARE(m_panel->methodLabel(), QString("Multiple"));
        QCOMPARE(child<QLabel>("dueValue")->text(), QString("120.50"));
        // On a restart the change is reported in the snack bar, not in a message box, and nothing
        // is refused.
        QTRY_VERIFY(child<QLabel>("memoSnackBar")->isVisible());
        QCOMPARE(child<QLabel>("memoSnackBar")->text(),
                 QString("The customer's due changed from 250.50 to 200.50 on another computer. Paid stays 100.00; "
                         "Due is now 120.50."));
        const double bkashBefore = methodAmount("bkash");
        QCoro::waitFor(m_panel->handleSaveAndNew());
        QVERIFY(!messageBox());
        const QJsonArray saved = m_session->backend().rows("sell_history", { { "memo_id", "OWNER-00001" } });
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().toObject().value("paid").toDouble(), 100.0);
        QCOMPARE(methodAmount("bkash"), bkashBefore + 40);
    }

    void memoOnlySaveSendsNothing()
    {
        addLine("h1", kNapa, "Napa", 2, 10, 7);
        // In memo-only mode Save & New clears the memo and sends nothing to the server.
        MemoRunningMode::setMode(m_counter->preferences(), MemoRunningMode::kMemo);
        m_counter->preferences().setString("memo_sell_date", "2025-03-04");
        openPanel();
        QCOMPARE(m_panel->memoLines().size(), 1);
        QCoro::waitFor(m_panel->handleSaveAndNew());
        QVERIFY(!messageBox());
        QTRY_VERIFY(m_panel->memoLines().isEmpty());
        QCOMPARE(MemoDB::database().scalar("SELECT COUNT(*) FROM memo_draft").toInt(), 0);
        QVERIFY(!m_counter->preferences().contains("memo_sell_date"));
        // The sell date is removed but the mode itself is kept for the next memo.
        QCOMPARE(MemoRunningMode::getMode(m_counter->preferences()), std::optional<QString>("memo"));
        QVERIFY(m_session->rpcCalls("increment_memo_counter").isEmpty());
        for (const QString& step : kSteps)
            QVERIFY(m_session->rpcCalls(step).isEmpty());
        // With no lines left, a second Save & New does nothing and shows no message.
        QCOMPARE(child<QLineEdit>("paidInput")->text(), QString("0"));
        // With no line left, a second Save & New does nothing at all.
        QCoro::waitFor(m_panel->handleSaveAndNew());
        QVERIFY(!messageBox());
    }

    void printSettingsPreviewsWithoutReserving()
    {
        auto ui = std::make_shared<PreviewRecorder>();
        // Installs the recorder as the print service's UI, with a saved printer and paper size, so
        // the preview gets its details from them.
        CorvantaPrintService::setUi(ui);
        CorvantaPrintService::saveSelectedPrinter(m_counter->preferences(), { "Counter", "wifi", "127.0.0.1:1" });
        CorvantaPrintService::savePaperSize(m_counter->preferences(), 80);
        addLine("h1", kNapa, "Napa", 2, 10, 7);
        openPanel();
        QTRY_COMPARE(m_panel->memoNumberText(), QString("OWNER-00001"));
        QTest::mouseClick(child<QPushButton>("printSettingsButton"), Qt::LeftButton);
        QTRY_COMPARE(ui->previews.size(), 1);
        // Uninstalled before the checks, because a failing QCOMPARE returns from the function and
        // would leave the recorder set for later tests.
        CorvantaPrintService::setUi(nullptr);
        const ReceiptPreviewRequest& shown = ui->previews.first();
        QCOMPARE(shown.content.memoId, QString("OWNER-00001"));
        QCOMPARE(shown.content.lines.size(), 1);
        QCOMPARE(shown.paperSize, 80);
        QCOMPARE(shown.printerAddress, QString("127.0.0.1:1"));
        // Previewing reserves no number, does not count as printed, and makes no counter call.
        QVERIFY(!m_panel->isReserved());
        QVERIFY(!m_panel->isPrinted());
        QVERIFY(m_session->rpcCalls("increment_memo_counter").isEmpty());
    }

private:
    /// A line as the sale dialog leaves it after a sale: in `memo_draft`, and counted on the server as taken by a
    /// sale of the account (the stock itself is left as it is).
    void addLine(const QString& historyId, const QString& itemId, const QString& name, double qty, double up,
                 double buy, double tp = -1)
    {
        // A negative tp means no total was given, so it is qty × up.
        const double total = tp < 0 ? qty * up : tp;
        // memo_id and history_id both take historyId. sfx takes the buying price, bby takes qty ×
        // buy, and bmp and csp take the total. The line is dated today.
        MemoDB::database().run("INSERT INTO memo_draft (memo_id, history_id, item_id, name, qty, up, sfx, tp, bby, "
                               "bmp, csp, sell_date) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)",
                               { historyId, historyId, itemId, name, qty, up, buy, total, qty * buy, total, total,
                                 QDate::currentDate().toString("yyyy-MM-dd") });
        // Records the same quantities on the server as taken by a sale. Removals and updates are
        // then checked against what a sale took, while the stock itself is left alone.
        recordSales(m_session->backend(), m_session->shop().uid,
                    { QJsonObject { { "item_id", itemId },
                                    { "qty", Amounts::cleanSale(qty) },
                                    { "bmp", Amounts::cleanSale(qty * up) },
                                    { "bby", Amounts::cleanSale(qty * buy) } } });
    }

    void openPanel(std::function<void()> focusSearch = {})
    {
        // Counts the answers the client receives from here on. The wait below compares that count
        // with the calls logged since `asked`.
        AnswerWatch answers(&m_session->client());
        const qsizetype asked = m_session->backend().callLog().size();
        m_panel = std::make_unique<MemoBlankPanel>(m_counter->services(), std::move(focusSearch));
        m_panel->resize(MemoBlankPanel::kWidth, 900);
        m_panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
        // Start-up loads settle: the number, the methods and the shop texts, every request answered.
        QTRY_VERIFY_WITH_TIMEOUT(m_session->rpcCalls("get_client_payment_methods").size() > 0
                                     && !m_panel->paymentMethods().isEmpty() && m_panel->memoCounter()
                                     && answers.total() == m_session->backend().callLog().size() - asked,
                                 5000);
    }

    void typePaid(const QString& text)
    {
        auto* paid = child<QLineEdit>("paidInput");
        // selectAll makes the typed text replace the whole input. The check after it shows the
        // panel kept the text as typed.
        paid->selectAll();
        QTest::keyClicks(paid, text);
        QCOMPARE(paid->text(), text);
    }

    void splitPaid(const QString& cash, const QString& bkash)
    {
        QTRY_COMPARE(m_panel->paymentMethods().size(), 2);
        QTest::mouseClick(child<QPushButton>("methodRow"), Qt::LeftButton);
        PaymentMethodDialog* dialog = nullptr;
        QTRY_VERIFY(dialog = m_panel->findChild<PaymentMethodDialog*>());
        dialog->findChild<QLineEdit*>("methodInput_cash")->setText(cash);
        dialog->findChild<QLineEdit*>("methodInput_bkash")->setText(bkash);
        QTest::mouseClick(dialog->findChild<QPushButton*>("dialogOk"), Qt::LeftButton);
        QCOMPARE(m_panel->methodLabel(), QString("Multiple"));
    }

    /// Another desk collects part of the customer's due.
    void collectElsewhere(double amount)
    {
        // The collection uses a fixed idempotency key of its own and is called at most once per
        // test.
        QCoro::waitFor(m_session->client().rpc("customer_due_action",
                                               { { "p_mobile", "01711000000" },
                                                 { "p_amount", amount },
                                                 { "p_action", "collect" },
                                                 { "p_perform_by", "USER2" },
                                                 { "p_idempotency_key", "desk2:collect" } }));
    }

    QMessageBox* messageBox() const
    {
        // A closed box stays a child of the panel but hidden, so only a visible one counts.
        for (auto* box : m_panel->findChildren<QMessageBox*>("memoMessage"))
            if (box->isVisible())
                return box;
        return nullptr;
    }

    double methodAmount(const QString& key)
    {
        const QJsonArray rows = m_session->backend().rows("client_payment_method",
                                                          { { "uid", m_session->shop().uid }, { "method_key", key } });
        // Returns 0 when the shop has no row for the method.
        return rows.isEmpty() ? 0.0 : rows.first().toObject().value("amount").toDouble();
    }

    template <typename T> T* child(const QString& name)
    {
        T* w = m_panel->findChild<T*>(name);
        // qFatal stops the whole run, because every caller dereferences the result at once.
        if (!w)
            qFatal("no child %s", qPrintable(name));
        return w;
    }

    /// Takes a line's quantity off the stock as SALE did when it put the line on the memo: only what a sale took
    /// can be given back.
    void sellOnBackend(const QString& itemId, double qty)
    {
        QCoro::waitFor(m_session->client().rpc("process_sell_transaction",
                                               { { "p_item_id", itemId }, { "p_name", itemId }, { "p_qty", qty } }));
    }

    double stockOf(const QString& itemId)
    {
        // Reads the stock column htl of the item's row. first() needs that row to exist.
        return m_session->backend()
            .rows("all_client_data", { { "owner_uid", m_session->shop().uid }, { "item_id", itemId } })
            .first()
            .toObject()
            .value("htl")
            .toDouble();
    }

    void saveScreenshot(const QString& suffix = {}, QWidget* shown = nullptr)
    {
        QString path = qEnvironmentVariable("CORVANTA_MEMO_SCREENSHOT");
        // Screenshots are taken only when the environment variable gives a path.
        if (path.isEmpty())
            return;
        if (!suffix.isEmpty())
            path.insert(path.lastIndexOf('.'), suffix);
        // Grabs the given widget, or the panel's whole window when none is given.
        QVERIFY((shown ? shown : m_panel->window())->grab().save(path));
    }

    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<DemoShopSession> m_session;
    std::unique_ptr<CounterTestServices> m_counter;
    std::unique_ptr<MemoBlankPanel> m_panel;
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstMemoBlankPanel)
#include "tst_memo_blank_panel.moc"
