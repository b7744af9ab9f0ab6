// A sold line changed or removed on the open memo, against the local backend: whatever answer is lost on the way,
// the item's stock ends as the memo's lines say, and the memo saves what the backend took.
#include "backend/supabase_client.h"
#include "client_backend_fixture.h"
#include "counter/counter_sale.h"
#include "counter/memo_lines.h"
#include "counter/memo_settlement.h"
#include "counter/supabase_counter_backend.h"
#include "counter_test_services.h"
#include "db/memo_db.h"
#include "local_backend/local_backend.h"
#include "platform/preferences.h"
#include "shared/operation_step_log.h"
#include "shop_rows.h"
#include "task_error.h"
#include "unfinished_operation.h"
#include "utils/memo_running_mode.h"

#include <QtTest>

#include <memory>

using namespace localbackend;

namespace {
const QString kItem = QStringLiteral("napa");
constexpr double kStock = 50;
} // namespace

class TstMemoLineChanges : public QObject
{
    Q_OBJECT

    double stock() const { return shoprows::stockOf(*m_backend, m_shop.uid, kItem); }

    /// The memo's line of the item as stored.
    QVariantMap line() const
    {
        const auto rows = MemoDB::database().query("SELECT * FROM memo_draft WHERE item_id = ?", { kItem });
        return rows.isEmpty() ? QVariantMap() : rows.first();
    }

    /// Sells `qty` of the item at 30 each: the stock falls and the line is on the memo.
    void sell(const QString& qty)
    {
        SupabaseCounterBackend counter(m_client);
        const SaleEntryInput input { kItem, "Acme", kItem, "", 30, 20, qty, qty.toDouble() * 30 };
        const MemoLine sold
            = QCoro::waitFor(CounterSale::sell(&counter, &m_counter->preferences(), input, QStringLiteral("owner")));
        QVERIFY(!sold.historyId.isEmpty());
    }

    /// The next call of `procedure` is carried out but its answer never reaches the program.
    void loseAnswerOf(const QString& procedure)
    {
        m_backend->injectAnswerHold(procedure, 1000);
        m_client->setDefaultTimeoutMs(300);
    }
    /// The connection is well again; the call whose answer was lost was carried out as it arrived.
    void heal()
    {
        m_client->setDefaultTimeoutMs(SupabaseClient::kDefaultTimeoutMs);
        m_backend->clearInjections();
    }

    QString change(double q)
    {
        return taskError(
            MemoLines::applyChange(m_client, &m_counter->preferences(), MemoLine::fromRow(line()), q, q * 30));
    }
    QString remove()
    {
        return taskError(MemoLines::applyRemoval(m_client, &m_counter->preferences(), MemoLine::fromRow(line())));
    }

private slots:
    void init()
    {
        QVERIFY(ClientBackendFixture::startDemoShop(m_fx, m_backend, m_client, m_shop));
        shoprows::addStockedItems(*m_backend, m_shop.uid, { { kItem, kStock } });
        MemoDB::database().run("DELETE FROM memo_draft");
        m_counter = std::make_unique<CounterTestServices>(m_client);
        m_counter->preferences().setString("uid", m_shop.uid);
        sell("1");
        QCOMPARE(stock(), kStock - 1);
    }
    void cleanup()
    {
        MemoDB::close();
        OperationStepLog::close();
        m_counter.reset();
        ClientBackendFixture::stopDemoShop(m_fx, m_backend, m_client);
    }

    void changesAndRemovalMoveTheStockOnce()
    {
        QCOMPARE(change(4), QString());
        QCOMPARE(stock(), kStock - 4);
        QCOMPARE(line().value("qty").toDouble(), 4.0);
        QCOMPARE(line().value("csp").toDouble(), 120.0);
        // Back to an earlier quantity is a change of its own, not a repeat of the first.
        QCOMPARE(change(1), QString());
        QCOMPARE(change(4), QString());
        QCOMPARE(stock(), kStock - 4);
        QCOMPARE(remove(), QString());
        QCOMPARE(stock(), kStock);
        QVERIFY(line().isEmpty());
    }

    // A change whose answer was lost is finished before whatever comes next on the line, so the stock is never
    // moved from a quantity the backend no longer holds.
    void aLostChangeIsFinishedBeforeTheNextStep_data()
    {
        QTest::addColumn<QString>("next");
        QTest::addColumn<double>("stockAfter");
        QTest::addColumn<double>("qtyAfter"); // -1: no line
        QTest::newRow("another change") << "change to 2" << kStock - 2 << 2.0;
        QTest::newRow("the same change again") << "change to 3" << kStock - 3 << 3.0;
        QTest::newRow("a removal") << "remove" << kStock << -1.0;
        QTest::newRow("the memo's save") << "save" << kStock - 3 << 3.0;
    }
    void aLostChangeIsFinishedBeforeTheNextStep()
    {
        QFETCH(QString, next);
        QFETCH(double, stockAfter);
        QFETCH(double, qtyAfter);

        loseAnswerOf("process_sell_transaction_update");
        QVERIFY(!change(3).isEmpty()); // no answer: the cashier sees the error
        heal();
        QCOMPARE(stock(), kStock - 3); // the backend took it all the same
        QCOMPARE(line().value("qty").toDouble(), 1.0);

        if (next == "change to 2")
            QCOMPARE(change(2), QString());
        else if (next == "change to 3")
            QCOMPARE(change(3), QString());
        else if (next == "remove")
            QCOMPARE(remove(), QString());
        else
            QCOMPARE(taskError(MemoLines::finishPending(m_client)), QString());

        QCOMPARE(stock(), stockAfter);
        if (qtyAfter < 0)
            QVERIFY(line().isEmpty());
        else
            QCOMPARE(line().value("qty").toDouble(), qtyAfter);
        // Nothing is left to finish, and a later change starts afresh.
        QCOMPARE(QCoro::waitFor(MemoLines::finishPending(m_client)), false);
        if (qtyAfter > 0) {
            QCOMPARE(change(5), QString());
            QCOMPARE(stock(), kStock - 5);
        }
    }

    void aLostRemovalIsFinishedByTheSave()
    {
        loseAnswerOf("process_sell_transaction_update");
        QVERIFY(!remove().isEmpty());
        heal();
        QCOMPARE(stock(), kStock);
        QVERIFY(!line().isEmpty()); // the line stays until the backend's answer is in
        QCOMPARE(QCoro::waitFor(MemoLines::finishPending(m_client)), true);
        QCOMPARE(stock(), kStock);
        QVERIFY(line().isEmpty());
    }

    void aLostSaleIsPutOnTheMemoBeforeItIsSaved()
    {
        loseAnswerOf("process_sell_transaction");
        SupabaseCounterBackend counter(m_client);
        const SaleEntryInput input { kItem, "Acme", kItem, "", 30, 20, "2", 60.0 };
        QVERIFY(!taskError(CounterSale::sell(&counter, &m_counter->preferences(), input, "owner")).isEmpty());
        heal();
        QCOMPARE(stock(), kStock - 3); // taken, but the memo has only the first line
        QCOMPARE(MemoDB::database().scalar("SELECT COUNT(*) FROM memo_draft").toInt(), 1);

        QCOMPARE(QCoro::waitFor(CounterSale::finishPending(&counter, &m_counter->preferences())), true);
        QCOMPARE(stock(), kStock - 3);
        QCOMPARE(MemoDB::database().scalar("SELECT SUM(qty) FROM memo_draft").toDouble(), 3.0);
        QCOMPARE(QCoro::waitFor(CounterSale::finishPending(&counter, &m_counter->preferences())), false);
    }

    // A memo's first sale fixes its date and mode while its call is out: refused, it leaves neither behind; without
    // an answer, it keeps them for the line it finishes.
    void aFirstSaleFixesTheMemoDateUnlessRefused()
    {
        MemoDB::database().run("DELETE FROM memo_draft");
        SaleEntry::forgetMemoSellDate(m_counter->preferences());
        Preferences& prefs = m_counter->preferences();
        SupabaseCounterBackend counter(m_client);
        const SaleEntryInput tooMany { kItem, "Acme", kItem, "", 30, 20, "500", 15000.0 };
        QVERIFY(!taskError(CounterSale::sell(&counter, &prefs, tooMany, "owner")).isEmpty());
        QCOMPARE(stock(), kStock - 1);
        QVERIFY(!prefs.contains("memo_sell_date"));
        QVERIFY(!prefs.contains("memo_running_mode"));

        loseAnswerOf("process_sell_transaction");
        const SaleEntryInput two { kItem, "Acme", kItem, "", 30, 20, "2", 60.0 };
        QVERIFY(!taskError(CounterSale::sell(&counter, &prefs, two, "owner")).isEmpty());
        heal();
        QCOMPARE(prefs.stringOr("memo_sell_date"), QDate::currentDate().toString("yyyy-MM-dd"));
        QCOMPARE(prefs.stringOr("memo_running_mode"), MemoRunningMode::kSell);
        QCOMPARE(QCoro::waitFor(CounterSale::finishPending(&counter, &prefs)), true);
        QCOMPARE(line().value("qty").toDouble(), 2.0);
        QCOMPARE(stock(), kStock - 3);
    }

    // A sale left unfinished by the version before this one kept its prices and Taka as texts: settling it reads
    // them as the figures they were, so the line and the stock step are what the cashier saw.
    void aSaleCapturedWithTextFiguresIsSettledAsSent()
    {
        ResumableOperation::Entry entry;
        entry.subject = "open-memo";
        entry.values = { { "input",
                           QJsonObject { { "item_id", kItem },
                                         { "company", "Acme" },
                                         { "item_name", kItem },
                                         { "unit", "" },
                                         { "mrp", "30" },
                                         { "byp", "20" },
                                         { "qty", "2" },
                                         { "taka", "60.00" } } },
                         { "user", "owner" },
                         { "sold_at_ms", double(QDateTime::currentMSecsSinceEpoch()) } };
        unfinished::leave("sale-line", m_shop.uid, entry);
        SupabaseCounterBackend counter(m_client);
        QCOMPARE(MemoSettlement::pending(&counter), QStringList { "SALE of napa \u00D7 2" });
        QCOMPARE(QCoro::waitFor(MemoSettlement::settle(&counter, &m_counter->preferences())).size(), 1);
        QCOMPARE(stock(), kStock - 3);
        const auto rows = MemoDB::database().query("SELECT * FROM memo_draft WHERE qty = 2");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value("csp").toDouble(), 60.0);
        QCOMPARE(rows.first().value("tp").toDouble(), 60.0);
        QCOMPARE(rows.first().value("bby").toDouble(), 40.0);
        QVERIFY(MemoSettlement::pending(&counter).isEmpty());
    }

    // The answer came but the program ended before the row was written: start-up writes it.
    void anAnsweredChangeIsWrittenAtStartUp()
    {
        // The row cannot be written: the memo's table refuses the update, as a full disk would.
        MemoDB::database().run("CREATE TRIGGER refuse BEFORE UPDATE ON memo_draft BEGIN SELECT RAISE(ABORT, 'disk "
                               "full'); END");
        QVERIFY(!change(3).isEmpty());
        QCOMPARE(stock(), kStock - 3);
        MemoDB::database().run("DROP TRIGGER refuse");
        QCOMPARE(line().value("qty").toDouble(), 1.0);

        MemoLines::finishInterrupted(m_client, m_shop.uid);
        QCOMPARE(line().value("qty").toDouble(), 3.0);
        QCOMPARE(stock(), kStock - 3);
        QCOMPARE(QCoro::waitFor(MemoLines::finishPending(m_client)), false);
    }

    void aRefusedChangeLeavesNothingToFinish()
    {
        // More than the shop holds: the backend refuses and nothing moves.
        QVERIFY(!change(kStock + 10).isEmpty());
        QCOMPARE(stock(), kStock - 1);
        QCOMPARE(line().value("qty").toDouble(), 1.0);
        QCOMPARE(QCoro::waitFor(MemoLines::finishPending(m_client)), false);
        QCOMPARE(change(2), QString());
        QCOMPARE(stock(), kStock - 2);
    }

private:
    std::unique_ptr<ClientBackendFixture> m_fx;
    LocalBackend* m_backend = nullptr;
    SupabaseClient* m_client = nullptr;
    DemoShop m_shop;
    std::unique_ptr<CounterTestServices> m_counter;
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstMemoLineChanges)
#include "tst_memo_line_changes.moc"
