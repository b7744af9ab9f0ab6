/*
 * These tests check SaleDialogPanel selling one item against a FakeCounterBackend and the local
 * memo_draft table. Each test builds a panel through makePanel, fills the quantity, and calls
 * handleSale or handleOnlyMemo. It then checks the RPC calls the backend recorded, the rows in
 * memo_draft and the visible message box. The panel's close and change callbacks count into
 * m_closed and m_changed, and the change callback also fires the memo notifier. The running mode
 * kept in preferences, MemoSettlement's pending sales and a held MemoSaveLock all outlive a single
 * panel. The mode, settlement and lock tests depend on that.
 */
#include "common/sqlite_db.h"
#include "counter/memo_save_lock.h"
#include "counter/memo_settlement.h"
#include "counter_test_services.h"
#include "db/memo_db.h"
#include "db/memo_notifier.h"
#include "fake_counter_backend.h"
#include "platform/preferences.h"
#include "shared/operation_step_log.h"
#include "test_env.h"
#include "ui/common/wrap_label.h"
#include "utils/memo_running_mode.h"
#include "views/widgets/sale_dialog_panel.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// The default mrp of 3.333 makes 3 units come to 9.999 unrounded and 10.00 once rounded. byp 2 per
// unit gives a bby of 6 for 3 units. When minSell is set, it prefills the quantity.
SaleDialogItem napa(double mrp = 3.333, std::optional<double> minSell = std::nullopt)
{
    SaleDialogItem item;
    item.itemId = "napa500";
    item.company = "Beximco";
    item.itemName = "Napa 500mg";
    item.unit = "Tab";
    item.stock = "40";
    item.mrp = mrp;
    item.byp = 2;
    item.minSell = minSell;
    return item;
}

// Only a visible box counts, because boxes from earlier messages can remain as children. nullptr
// means no message is showing.
QMessageBox* messageOf(QWidget* panel)
{
    for (auto* box : panel->findChildren<QMessageBox*>("saleDialogMessage"))
        if (box->isVisible())
            return box;
    return nullptr;
}

// The number of memo_draft rows is the number of lines on the memo.
qint64 lineCount()
{
    return MemoDB::database().scalar("SELECT COUNT(*) FROM memo_draft").toLongLong();
}

} // namespace

class TstSaleDialogPanel : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        MemoDB::close();
        OperationStepLog::close();
        m_env = std::make_unique<TestEnv>();
        m_counter = std::make_unique<CounterTestServices>();
        // The username "admin" becomes the start of the memo_id written by a sale, as checked at
        // 506.
        m_counter->preferences().setString("username", "admin");
        m_backend = std::make_unique<FakeCounterBackend>();
        m_closed = 0;
        m_changed = 0;
    }
    void cleanup()
    {
        // The panel is destroyed first, while the log and database it may write to are still open.
        m_panel.reset();
        OperationStepLog::close();
        MemoDB::close();
        m_counter.reset();
        m_env.reset();
    }

    void prefillAndKeypad()
    {
        // minSell 1.0 prefills the quantity as 1.0 and selects it. Typing "2" replaces the
        // selection. Then 25 × 2.5 = 62.50 in taka.
        makePanel(napa(2.5, 1.0));
        auto* qty = m_panel->findChild<QLineEdit*>("qtyInput");
        auto* taka = m_panel->findChild<QLineEdit*>("takaInput");
        QCOMPARE(qty->text(), QString("1.0"));
        QCOMPARE(qty->selectedText(), QString("1.0"));
        QCOMPARE(taka->text(), QString("2.50"));
        m_panel->typeKey(".");
        QCOMPARE(qty->text(), QString("1.0")); // a point is there already
        m_panel->typeKey("2");
        QCOMPARE(qty->text(), QString("2"));
        m_panel->typeKey("5");
        QCOMPARE(qty->text(), QString("25"));
        QCOMPARE(taka->text(), QString("62.50"));
        QCOMPARE(m_panel->findChild<QLabel*>("mrpValue")->text(), QString("2.5"));
        QCOMPARE(m_panel->findChild<QLabel*>("saleTitle")->text(), QString("Napa 500mg (Tab)"));
    }

    void noMinimumLeavesFieldsEmptyAndOtherDigitsCount()
    {
        makePanel(napa(2.5));
        auto* qty = m_panel->findChild<QLineEdit*>("qtyInput");
        QVERIFY(qty->text().isEmpty());
        // The two non-ASCII digits are accepted as 2 and 3 and the "x" is refused. That gives 23 ×
        // 2.5 = 57.50.
        for (const QString& ch : { QString::fromUtf8("২"), QString("x"), QString::fromUtf8("٣") })
            QTest::sendKeyEvent(QTest::Click, qty, Qt::Key_unknown, ch, Qt::NoModifier);
        QCOMPARE(qty->text(), QString::fromUtf8("২٣")); // letters are refused
        QCOMPARE(m_panel->findChild<QLineEdit*>("takaInput")->text(), QString("57.50"));
    }

    void saleSendsUnroundedAmountsAndWritesTheLine()
    {
        makePanel(napa());
        QSignalSpy notified(&m_counter->notifier(), &MemoNotifier::notified);
        m_panel->findChild<QLineEdit*>("qtyInput")->setText("3");
        // The taka field shows 3 × 3.333 = 9.999 rounded to 10.00.
        QCOMPARE(m_panel->findChild<QLineEdit*>("takaInput")->text(), QString("10.00"));
        QCoro::waitFor(m_panel->handleSale());
        QCOMPARE(m_backend->rpcCalls.size(), 1);
        const auto& [name, args] = m_backend->rpcCalls.first();
        QCOMPARE(name, QString("process_sell_transaction"));
        // p_bmp is sent unrounded, as both the product and 9.999. p_csp carries the rounded 10.
        QCOMPARE(args.value("p_bmp").toDouble(), 3 * 3.333);
        QCOMPARE(args.value("p_bmp").toDouble(), 9.999);
        QCOMPARE(args.value("p_csp").toDouble(), 10.0);
        QCOMPARE(args.value("p_name").toString(), QString("Napa 500mg"));
        const auto rows = MemoDB::database().query("SELECT * FROM memo_draft");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].value("tp").toDouble(), 9.999);
        QCOMPARE(rows[0].value("csp").toDouble(), 10.0);
        QCOMPARE(rows[0].value("name").toString(), QString("Napa 500mg (Tab)"));
        QVERIFY(rows[0].value("memo_id").toString().startsWith("admin"));
        QCOMPARE(rows[0].value("sell_date").toString(), QDate::currentDate().toString("yyyy-MM-dd"));
        QCOMPARE(m_closed, 1);
        QCOMPARE(m_changed, 1);
        // The notifier fires once for the sale, coming from the change callback in makePanel.
        QCOMPARE(notified.count(), 1); // once: every signal reloads the whole memo
        // A completed sale sets the running mode to "sell".
        QCOMPARE(MemoRunningMode::getMode(m_counter->preferences()), std::optional<QString>("sell"));
    }

    void notEnoughStockLeavesTheMemoUnchanged()
    {
        makePanel(napa());
        // The "Exception: " prefix of the backend error is stripped from the message the user
        // sees.
        m_backend->rpcError = "Exception: Not enough stock for napa500";
        m_panel->findChild<QLineEdit*>("qtyInput")->setText("300");
        QCoro::waitFor(m_panel->handleSale());
        QCOMPARE(lineCount(), 0);
        QCOMPARE(m_closed, 0);
        auto* box = messageOf(m_panel.get());
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QString("Stock Error"));
        QCOMPARE(box->text(), QString("Not enough stock for napa500"));
        QVERIFY(m_panel->findChild<QPushButton*>("saleButton")->isEnabled());
        QVERIFY(!m_panel->isBusy());
        // A refused sale leaves no running mode behind.
        QVERIFY(!MemoRunningMode::getMode(m_counter->preferences()));
    }

    void enterAndClickTogetherSellOnce()
    {
        makePanel(napa());
        // The 150 ms delay keeps the first sale in flight while the Enter key, the click and the
        // direct call arrive.
        m_backend->rpcDelayMs = 150;
        auto* qty = m_panel->findChild<QLineEdit*>("qtyInput");
        qty->setText("2");
        QTest::keyClick(qty, Qt::Key_Return);
        QTest::mouseClick(m_panel->findChild<QPushButton*>("saleButton"), Qt::LeftButton);
        m_panel->handleSale();
        QTRY_COMPARE(m_closed, 1);
        QTest::qWait(200); // longer than a sale's answer: a second sale would have called by now
        QCOMPARE(m_backend->rpcCalls.size(), 1);
        QCOMPARE(lineCount(), 1);
    }

    void failedLocalWriteGivesTheStockBack()
    {
        makePanel(napa());
        // The trigger aborts every insert into memo_draft. The server has already taken the stock
        // when the local write fails.
        MemoDB::database().exec(
            "CREATE TRIGGER full BEFORE INSERT ON memo_draft BEGIN SELECT RAISE(ABORT, 'disk full'); END");
        m_panel->findChild<QLineEdit*>("qtyInput")->setText("3");
        QCoro::waitFor(m_panel->handleSale());
        QCOMPARE(m_backend->rpcCalls.size(), 2);
        const auto& [name, args] = m_backend->rpcCalls.at(1);
        QCOMPARE(name, QString("process_sell_transaction_update"));
        QCOMPARE(args.value("p_item_id").toString(), QString("napa500"));
        // The stock is given back with negated amounts: qty −3, bmp −9.999, csp −10 and bby −3 × 2
        // = −6.
        QCOMPARE(args.value("p_qty").toDouble(), -3.0);
        QCOMPARE(args.value("p_bmp").toDouble(), -9.999);
        QCOMPARE(args.value("p_csp").toDouble(), -10.0);
        QCOMPARE(args.value("p_bby").toDouble(), -6.0);
        auto* box = messageOf(m_panel.get());
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QString("Stock Error"));
        QVERIFY(box->text().contains("undone"));
        QVERIFY(box->text().contains("disk full"));
        QCOMPARE(m_closed, 0);
    }

    // The answer of a sale is lost after the server took the stock: no SALE goes out, of this item or another,
    // while it waits. Settling it sends the same key, so the server takes it once, and its one line reaches the memo
    // with the quantity it was sold with; the next SALE is a sale of its own.
    void saleWithoutAnswerHoldsTheMemoUntilSettled()
    {
        sellThreeNapaWithoutAnswer();
        QCOMPARE(lineCount(), 0);
        QCOMPARE(m_closed, 0);
        QVERIFY(messageOf(m_panel.get())->text().startsWith("Request timed out"));
        messageOf(m_panel.get())->close();
        // The lost sale is listed as pending under its item name, unit and quantity.
        QCOMPARE(MemoSettlement::pending(m_backend.get()), QStringList { "SALE of Napa 500mg (Tab) \u00D7 3" });

        // A sale of the same item and a sale of another item are both refused with the wait
        // message and make no call, as the call count stays at 1.
        for (const QString& itemId : { QString("napa500"), QString("ace500") }) {
            SaleDialogItem item = napa(5);
            item.itemId = itemId;
            makePanel(item);
            m_panel->findChild<QLineEdit*>("qtyInput")->setText("2");
            QCoro::waitFor(m_panel->handleSale());
            QCOMPARE(m_backend->rpcCalls.size(), 1);
            QCOMPARE(messageOf(m_panel.get())->text(), MemoSettlement::kWaitMessage);
            messageOf(m_panel.get())->close();
        }
        QCOMPARE(lineCount(), 0);

        // settle resends the lost sale, and the backend receives it as the second call.
        const QStringList finished = QCoro::waitFor(MemoSettlement::settle(m_backend.get(), &m_counter->preferences()));
        QCOMPARE(finished, QStringList { "SALE of Napa 500mg (Tab) \u00D7 3" });
        QCOMPARE(m_backend->rpcCalls.size(), 2);
        const QString key = m_backend->rpcCalls.at(0).second.value("p_idempotency_key").toString();
        QVERIFY(!key.isEmpty());
        QCOMPARE(m_backend->rpcCalls.at(1).second.value("p_idempotency_key").toString(), key);
        auto rows = MemoDB::database().query("SELECT item_id, qty FROM memo_draft");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].value("item_id").toString(), QString("napa500"));
        // The line written is the settled sale of 3, not the refused sale of 2.
        QCOMPARE(rows[0].value("qty").toDouble(), 3.0);
        QVERIFY(MemoSettlement::pending(m_backend.get()).isEmpty());
        QCOMPARE(QCoro::waitFor(MemoSettlement::settle(m_backend.get(), &m_counter->preferences())), QStringList());

        // The last panel, for the other item with qty 2, now goes through under a new key. That
        // makes the second line, and this is the only panel that closed.
        QCoro::waitFor(m_panel->handleSale());
        QCOMPARE(m_backend->rpcCalls.size(), 3);
        QCOMPARE(m_backend->rpcCalls.at(2).second.value("p_item_id").toString(), QString("ace500"));
        QVERIFY(m_backend->rpcCalls.at(2).second.value("p_idempotency_key").toString() != key);
        QCOMPARE(lineCount(), 2);
        QCOMPARE(m_closed, 1);
    }

    // A refusal frees the sale: the next SALE is a new sale under a new key.
    void refusedSaleIsNotFinishedLater()
    {
        makePanel(napa());
        // The backend refuses the first sale with a stock error.
        m_backend->rpcError = "Exception: Not enough stock for napa500";
        m_panel->findChild<QLineEdit*>("qtyInput")->setText("300");
        QCoro::waitFor(m_panel->handleSale());
        messageOf(m_panel.get())->close();
        m_backend->rpcError.clear();
        m_panel->findChild<QLineEdit*>("qtyInput")->setText("2");
        QCoro::waitFor(m_panel->handleSale());
        QCOMPARE(m_backend->rpcCalls.size(), 2);
        QVERIFY(m_backend->rpcCalls.at(1).second.value("p_idempotency_key")
                != m_backend->rpcCalls.at(0).second.value("p_idempotency_key"));
        // The second call carries the new quantity, 2, not the refused 300.
        QCOMPARE(m_backend->rpcCalls.at(1).second.value("p_qty").toDouble(), 2.0);
        QCOMPARE(lineCount(), 1);
    }

    void modesExcludeEachOther_data()
    {
        // The columns are: the stored mode, whether SALE (true) or memo only (false) is tried, and
        // the expected message.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("sale");
        QTest::addColumn<QString>("message");
        QTest::newRow("sale on memo-only memo")
            << "memo" << true << "You are creating memo only.\nPlease complete memo creation\nand save memo first.";
        QTest::newRow("memo only on sold memo")
            << "sell" << false << "You are selling.\nPlease complete sale\nand save memo first.";
    }
    void modesExcludeEachOther()
    {
        QFETCH(QString, mode);
        QFETCH(bool, sale);
        QFETCH(QString, message);
        // A line is already on the memo, so the stored mode takes effect. On an empty memo it
        // blocks nothing (see 686). The count stays at 1, and no call is made.
        MemoDB::database().run("INSERT INTO memo_draft (item_id) VALUES ('other')");
        MemoRunningMode::setMode(m_counter->preferences(), mode);
        makePanel(napa());
        m_panel->findChild<QLineEdit*>("qtyInput")->setText("1");
        if (sale)
            QCoro::waitFor(m_panel->handleSale());
        else
            m_panel->handleOnlyMemo();
        QVERIFY(messageOf(m_panel.get()));
        QCOMPARE(messageOf(m_panel.get())->windowTitle(), QString("Error"));
        QCOMPARE(messageOf(m_panel.get())->text(), message);
        QCOMPARE(lineCount(), 1);
        QVERIFY(m_backend->rpcCalls.isEmpty());
    }

    void noLineIsAddedWhileAMemoIsSaved()
    {
        makePanel(napa());
        m_panel->findChild<QLineEdit*>("qtyInput")->setText("1");
        {
            // While the Hold is in scope, both SALE and memo only are refused with the busy
            // message.
            MemoSaveLock::Hold saving;
            QCoro::waitFor(m_panel->handleSale());
            QVERIFY(messageOf(m_panel.get()));
            QCOMPARE(messageOf(m_panel.get())->windowTitle(), QString("Error"));
            QCOMPARE(messageOf(m_panel.get())->text(), MemoSaveLock::kBusyMessage);
            messageOf(m_panel.get())->close();
            m_panel->handleOnlyMemo();
            QVERIFY(messageOf(m_panel.get()));
            QCOMPARE(lineCount(), 0);
            QVERIFY(m_backend->rpcCalls.isEmpty());
        }
        // Once the save is over the same SALE goes through.
        messageOf(m_panel.get())->close();
        QCoro::waitFor(m_panel->handleSale());
        QCOMPARE(lineCount(), 1);
    }

    void memoOnlyWritesWithoutTheBackend()
    {
        MemoRunningMode::setMode(m_counter->preferences(), "sell"); // a stale mode blocks nothing on an empty memo
        makePanel(napa());
        m_panel->findChild<QLineEdit*>("qtyInput")->setText("2");
        // Memo only writes the line with no backend call, sets the mode to "memo" and closes the
        // panel.
        m_panel->findChild<QPushButton*>("memoOnlyButton")->click();
        QCOMPARE(lineCount(), 1);
        QVERIFY(m_backend->rpcCalls.isEmpty());
        QCOMPARE(MemoRunningMode::getMode(m_counter->preferences()), std::optional<QString>("memo"));
        QCOMPARE(m_closed, 1);
    }

    void emptyQuantityIsRefused()
    {
        makePanel(napa());
        // With no quantity, the sale is refused before any call reaches the backend.
        QCoro::waitFor(m_panel->handleSale());
        QCOMPARE(messageOf(m_panel.get())->text(), QString("Please fill both Qty and Taka fields."));
        QVERIFY(m_backend->rpcCalls.isEmpty());
    }

    void takaFieldIsLocked()
    {
        makePanel(napa());
        // Clicking the taka field shows the lock notice instead of letting the user edit it.
        QTest::mouseClick(m_panel->findChild<QLineEdit*>("takaInput"), Qt::LeftButton);
        QVERIFY(messageOf(m_panel.get()));
        QCOMPARE(messageOf(m_panel.get())->windowTitle(), QString("Taka Field Locked"));
    }

    /// A name of any length, an unbroken one too, wraps into the panel's width up to three lines ending in an
    /// ellipsis, with the whole name and unit as the tooltip; the panel is as tall as the lines it shows.
    void longNameWrapsWithAnEllipsis_data()
    {
        // The columns are: the item name, how many lines are shown, and whether the title is cut.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("cut");
        QTest::newRow("short") << "Napa 500mg" << 1 << false;
        QTest::newRow("two lines") << "Napa Extra 500 mg+65 mg Tablet Strip of ten" << 2 << false;
        QTest::newRow("300 in words") << QString("Paracetamol Extended Release ").repeated(10).trimmed() << 3 << true;
        QTest::newRow("300 unbroken") << QString("ParacetamolExtendedRelease").repeated(12).left(300) << 3 << true;
    }
    void longNameWrapsWithAnEllipsis()
    {
        QFETCH(QString, name);
        QFETCH(int, lines);
        QFETCH(bool, cut);
        SaleDialogItem item = napa();
        item.itemName = name;
        makePanel(item);
        // adjustSize lets the panel take the height of the title's lines before they are measured.
        m_panel->adjustSize();
        auto* title = m_panel->findChild<WrapLabel*>("saleTitle");
        QVERIFY(title);
        QCOMPARE(title->text(), name + " (Tab)");
        const QStringList shown = title->shownLines(title->width());
        QCOMPARE(int(shown.size()), lines);
        QCOMPARE(title->isCut(), cut);
        // A cut title ends its last shown line with the ellipsis character U+2026.
        QCOMPARE(shown.last().endsWith(QChar(0x2026)), cut);
        for (const QString& line : shown)
            QVERIFY2(title->fontMetrics().horizontalAdvance(line) <= title->width(), qPrintable(line));
        QVERIFY(title->height() >= title->heightForWidth(title->width()));
        // However long the name, the panel keeps its fixed width.
        QCOMPARE(m_panel->width(), SaleDialogPanel::kWidth);
    }

private:
    // SALE of 3 napa whose call reaches the server but whose answer is lost.
    void sellThreeNapaWithoutAnswer()
    {
        makePanel(napa());
        // The answer to the first call (index 0) is dropped after the backend has handled it.
        m_backend->lostAnswers = { 0 };
        m_panel->findChild<QLineEdit*>("qtyInput")->setText("3");
        QCoro::waitFor(m_panel->handleSale());
    }

    void makePanel(const SaleDialogItem& item)
    {
        // Each call replaces the previous panel. The first callback counts closes. The second
        // counts changes and notifies, which the notifier spy at 510 depends on.
        m_panel = std::make_unique<SaleDialogPanel>(
            item, m_backend.get(), m_counter->services(), [this] { ++m_closed; },
            [this] {
                ++m_changed;
                m_counter->notifier().notify();
            });
        m_panel->show();
    }

    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<CounterTestServices> m_counter;
    std::unique_ptr<FakeCounterBackend> m_backend;
    std::unique_ptr<SaleDialogPanel> m_panel;
    // These are reset in init so that every test counts from 0.
    int m_closed = 0;
    int m_changed = 0;
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstSaleDialogPanel)
#include "tst_sale_dialog_panel.moc"
