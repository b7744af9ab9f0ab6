/*
 * Drives the local backend's sale procedures through the client's rpc calls against a demo shop
 * that each test starts fresh, reading stock back from the backend's all_client_data rows. The
 * tests check that sales and line changes move the htl figure and that invalid or rounded-to-zero
 * quantities are refused. They also check that give-backs and memo saves are bound by what sales
 * left open, and that a save with a return behind it cannot be reverted. One test rebuilds open
 * quantities for a folder from before the upgrade, and two cover the counter's search and item
 * read. The save() and item() helpers build memo payloads and fetch an item's row for the checks.
 */
#include "backend/supabase_client.h"
#include "client_backend_fixture.h"
#include "common/sqlite_db.h"
#include "counter/supabase_counter_backend.h"
#include "local_backend/local_backend.h"
#include "local_backend/local_store.h"
#include "local_backend/sale_procedures.h"
#include "platform/preferences.h"
#include "shop_rows.h"
#include "task_error.h"
#include "test_env.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace localbackend;

class TstSaleProcedures : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs init before each test function and cleanup after it, so every test gets a newly
    // started demo shop; startDemoShop fills m_fx, m_backend, m_client and m_shop, which the tests
    // and helpers below rely on.
    void init() { QVERIFY(ClientBackendFixture::startDemoShop(m_fx, m_backend, m_client, m_shop)); }
    void cleanup() { ClientBackendFixture::stopDemoShop(m_fx, m_backend, m_client); }

    void saleLowersStockAndBumpsUpdatedAt()
    {
        const QString id = shoprows::itemIdStartingWith(*m_backend, m_shop.uid, "seclo");
        const QJsonObject before = item(id);
        QTest::qWait(5); // a later time stamp
        // Selling 2 must lower htl by exactly 2, and the wait above lets the new updated_at differ
        // from the old one.
        QCoro::waitFor(m_client->rpc("process_sell_transaction",
                                     { { "p_item_id", id },
                                       { "p_name", "Seclo 20 mg Capsule 10x6" },
                                       { "p_qty", 2.0 },
                                       { "p_bby", 10.2 },
                                       { "p_bmp", 12.0 },
                                       { "p_csp", 12.0 } }));
        const QJsonObject after = item(id);
        QCOMPARE(after.value("htl").toDouble(), before.value("htl").toDouble() - 2);
        QVERIFY(after.value("updated_at").toString() != before.value("updated_at").toString());

        // The update with every amount negated gives the same 2 units back, so htl returns to the
        // value read before the sale.
        QCoro::waitFor(m_client->rpc("process_sell_transaction_update",
                                     { { "p_item_id", id },
                                       { "p_name", "x" },
                                       { "p_sell_date", "2025-01-01" },
                                       { "p_qty", -2.0 },
                                       { "p_bby", -10.2 },
                                       { "p_bmp", -12.0 },
                                       { "p_csp", -12.0 } }));
        QCOMPARE(item(id).value("htl").toDouble(), before.value("htl").toDouble());
    }

    void shortStockIsRefused()
    {
        const QString id = shoprows::itemIdStartingWith(*m_backend, m_shop.uid, "seclo");
        const double stock = item(id).value("htl").toDouble();
        // Asks for one unit more than is held; the refusal must leave htl exactly as it was.
        const QJsonObject args { { "p_item_id", id }, { "p_name", "Seclo" }, { "p_qty", stock + 1 },
                                 { "p_bby", 0.0 },    { "p_bmp", 0.0 },      { "p_csp", 0.0 } };
        const QString error = taskError(m_client->rpc("process_sell_transaction", args));
        QVERIFY2(error.contains("Not enough stock"), qPrintable(error));
        QCOMPARE(item(id).value("htl").toDouble(), stock);
    }

    void forgedGiveBackOfAHugeQuantityIsRefused()
    {
        const QString id = shoprows::itemIdStartingWith(*m_backend, m_shop.uid, "seclo");
        const double stock = item(id).value("htl").toDouble();
        // Quantities far out of range in both directions, including a huge positive one, are all
        // refused as invalid, and none of them moves the stock.
        for (const double qty : { -1e300, -2e9, 2e9 }) {
            const QJsonObject args { { "p_item_id", id }, { "p_name", "Seclo" }, { "p_qty", qty },
                                     { "p_bby", 0.0 },    { "p_bmp", 0.0 },      { "p_csp", 0.0 } };
            const QString error = taskError(m_client->rpc("process_sell_transaction_update", args));
            QVERIFY2(error.contains("Invalid quantity"), qPrintable(error));
        }
        QCOMPARE(item(id).value("htl").toDouble(), stock);
    }

    // A sale only takes stock: a forged sale of a negative or no quantity would add stock without any line.
    void saleOfNoOrNegativeQuantityIsRefused()
    {
        const QString id = shoprows::itemIdStartingWith(*m_backend, m_shop.uid, "seclo");
        const double stock = item(id).value("htl").toDouble();
        for (const double qty : { -5.0, 0.0 }) {
            const QJsonObject args { { "p_item_id", id }, { "p_name", "Seclo" }, { "p_qty", qty },
                                     { "p_bby", 0.0 },    { "p_bmp", 0.0 },      { "p_csp", 0.0 } };
            const QString error = taskError(m_client->rpc("process_sell_transaction", args));
            QVERIFY2(error.contains("Invalid quantity"), qPrintable(error));
        }
        QCOMPARE(item(id).value("htl").toDouble(), stock);
    }

    // A line change gives back only what unsaved memos took: a forged negative quantity cannot raise the stock,
    // a saved memo's lines are sold for good, and undoing the save opens them again.
    void giveBackIsBoundByWhatUnsavedMemosTook()
    {
        const QString id = shoprows::itemIdStartingWith(*m_backend, m_shop.uid, "seclo");
        const double start = item(id).value("htl").toDouble();
        // Each call carries its own idempotency key so no call replays an earlier one; the lambda
        // returns the error text, which is empty on success.
        const auto change = [&](double qty, const QString& key) {
            return taskError(m_client->rpc("process_sell_transaction_update",
                                           { { "p_item_id", id },
                                             { "p_name", "Seclo" },
                                             { "p_sell_date", "2025-03-04" },
                                             { "p_qty", qty },
                                             { "p_bby", 0.0 },
                                             { "p_bmp", 0.0 },
                                             { "p_csp", 0.0 },
                                             { "p_idempotency_key", key } }));
        };
        // Nothing has been sold yet, so nothing is open and even a give-back of 1 is refused.
        QVERIFY(change(-1, "forged").contains("Cannot give back"));
        QCOMPARE(item(id).value("htl").toDouble(), start);

        QCOMPARE(taskError(m_client->rpc(
                     "process_sell_transaction",
                     { { "p_item_id", id }, { "p_name", "Seclo" }, { "p_qty", 3 }, { "p_idempotency_key", "sale" } })),
                 QString());
        // After the sale of 3, three units are open: 3.5 is refused and 1 passes, leaving htl at
        // start - 3 + 1 = start - 2 with 2 still open.
        QVERIFY(change(-3.5, "too-much").contains("Cannot give back"));
        QCOMPARE(change(-1, "less"), QString());
        QCOMPARE(item(id).value("htl").toDouble(), start - 2);

        // A memo line covering the 2 units still open; qty is sent as the string "2" rather than a
        // number.
        const QJsonArray lines { QJsonObject { { "item_id", id },
                                               { "history_id", "h1" },
                                               { "sell_date", "2025-03-04" },
                                               { "name", "Seclo" },
                                               { "qty", "2" },
                                               { "bby", 10.2 },
                                               { "bmp", 12 },
                                               { "csp", 12 } } };
        QCOMPARE(taskError(m_client->rpc("save_sell_history_and_memo",
                                         { { "p_items", lines },
                                           { "p_memo_id", "ADMIN-00001" },
                                           { "p_sub_total", 12 },
                                           { "p_payable", 12 },
                                           { "p_paid", 12 },
                                           { "p_idempotency_key", "memo" } })),
                 QString());
        // The saved memo settled those 2 units, so nothing is open and a give-back of 2 is refused
        // without touching htl.
        QVERIFY(change(-2, "after-save").contains("Cannot give back"));
        QCOMPARE(item(id).value("htl").toDouble(), start - 2);

        // Reverting with the memo's own key reopens its 2 units; giving them back returns htl to
        // start, after which nothing is open, so even 0.001 is refused.
        QCOMPARE(taskError(m_client->rpc("revert_checkout_step", { { "p_idempotency_key", "memo" } })), QString());
        QCOMPARE(change(-2, "after-revert"), QString());
        QCOMPARE(item(id).value("htl").toDouble(), start);
        QVERIFY(change(-0.001, "nothing-open").contains("Cannot give back"));
    }

    // A saved memo lists only what sales took and no earlier memo settled: a memo of units no sale took would let
    // a return of it raise the stock.
    void memoOfUnitsNoSaleTookIsRefused()
    {
        const QString id = shoprows::itemIdStartingWith(*m_backend, m_shop.uid, "seclo");
        const double start = item(id).value("htl").toDouble();
        // A snapshot of the four tables a save touches; a refused save must leave every one of
        // them unchanged.
        const auto books = [&] {
            return QList<QJsonArray> { m_backend->rows("sell_history"), m_backend->rows("all_client_data"),
                                       m_backend->rows("open_sale_qty"), m_backend->rows("total_other_record") };
        };
        const QJsonArray empty = m_backend->rows("sell_history");
        const QList<QJsonArray> before = books();
        // No sale has taken anything yet, so a memo of 50 is refused and the books stay as they
        // were.
        QVERIFY(save("ADMIN-00001", id, 50, "never-sold").contains("Cannot save 50"));
        QCOMPARE(books(), before);

        QCOMPARE(shoprows::sell(*m_client, id, 2, "sale-2"), QString());
        // Only 2 were sold, so a memo of 3 is refused and sell_history stays empty.
        QVERIFY(save("ADMIN-00001", id, 3, "more-than-sold").contains("Cannot save 3"));
        QCOMPARE(m_backend->rows("sell_history"), empty);
        // Two lines of the item together may not pass what was sold either.
        QVERIFY(save("ADMIN-00001", id, 1.5, "two-lines", 1.5).contains("Cannot save 3"));
        // Exactly the 2 sold units can be saved, which writes one history row.
        QCOMPARE(save("ADMIN-00001", id, 2, "covered"), QString());
        QCOMPARE(m_backend->rows("sell_history").size(), 1);
        // What that memo settled is gone: a second memo of the same units is refused.
        QVERIFY(save("ADMIN-00002", id, 2, "settled-twice").contains("Cannot save 2"));
        QCOMPARE(item(id).value("htl").toDouble(), start - 2);
        // A line of no quantity sells nothing, and a line without an item is no memo line.
        QVERIFY(save("ADMIN-00003", id, 0, "nothing").contains("qty must be above 0"));
        // 0.0004 rounds to 0 at three decimals, so it is refused the same way as a plain 0.
        QVERIFY(save("ADMIN-00003", id, 0.0004, "rounds-to-nothing").contains("qty must be above 0"));
        // With an empty id, save() finds no item row, so its prices are 0 and the line carries an
        // empty item_id.
        QVERIFY(save("ADMIN-00004", QString(), 1, "no-item").contains("not a memo line"));
        QCOMPARE(m_backend->rows("sell_history").size(), 1);
    }

    // A return has given the memo's stock back: taking back the memo's save, which would open its lines for a line
    // change to give back again, is refused.
    void saveWithAReturnBehindItIsNotTakenBack()
    {
        const QString id = shoprows::itemIdStartingWith(*m_backend, m_shop.uid, "seclo");
        const double start = item(id).value("htl").toDouble();
        // Selling 5 and saving a memo of 5 leaves nothing open before the return.
        QCOMPARE(shoprows::sell(*m_client, id, 5, "sale-5"), QString());
        QCOMPARE(save("ADMIN-00011", id, 5, "memo-h"), QString());
        // The 5 units sold for 30 (bought for 25.5) come back whole.
        const QJsonObject returned { { "final_item_id", id }, { "final_history_id", "h0" },
                                     { "name", "Seclo" },     { "item_date", "2025-03-04" },
                                     { "nqty", 5 },           { "nbby", 25.5 },
                                     { "nbmp", 30 },          { "fcsp", 30 },
                                     { "ndisc", 0 } };
        // The return of all 5 units from the memo brings htl back to start.
        QCOMPARE(taskError(m_client->rpc("process_return_transaction_from_memo",
                                         { { "p_memo_id", "ADMIN-00011" },
                                           { "p_items", QJsonArray { returned } },
                                           { "p_tnbby", 25.5 },
                                           { "p_tnbmp", 30 },
                                           { "p_rf", 30 },
                                           { "p_rd", 30 },
                                           { "p_final_return_price", 30 },
                                           { "p_due", 0 },
                                           { "p_due_collect", 0 },
                                           { "p_new_due", 0 },
                                           { "p_username", "owner" },
                                           { "p_date_time", "2025-03-05T10:30:00" },
                                           { "p_idempotency_key", "return-5" } })),
                 QString());
        QCOMPARE(item(id).value("htl").toDouble(), start);
        const QJsonArray history = m_backend->rows("sell_history");
        // Reverting the memo's save is refused with HTTP 409; history stays the same, no open
        // quantity appears, and a give-back of 5 fails, so the returned units cannot come back a
        // second time.
        const BackendError refused
            = failureOf(m_client->rpc("revert_checkout_step", { { "p_idempotency_key", "memo-h" } }));
        QCOMPARE(refused.httpStatus(), 409);
        QCOMPARE(m_backend->rows("sell_history"), history);
        QVERIFY(m_backend->rows("open_sale_qty").isEmpty());
        const QString giveBack = taskError(m_client->rpc(
            "process_sell_transaction_update",
            { { "p_item_id", id }, { "p_name", "Seclo" }, { "p_qty", -5 }, { "p_idempotency_key", "give-back" } }));
        QVERIFY2(giveBack.contains("Cannot give back"), qPrintable(giveBack));
        QCOMPARE(item(id).value("htl").toDouble(), start);
    }

    // Stock and what open memos took move by the same three-decimal figure; a quantity that rounds to 0 is refused,
    // so repeating a tiny give-back cannot raise the stock by rounding.
    void quantitiesAreRoundedOnceAndNothingIsRefused_data()
    {
        // Each row names the procedure to call and a quantity whose size rounds to 0 at three
        // decimals.
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<double>("qty");
        QTest::newRow("sale of 0.0004") << "process_sell_transaction" << 0.0004;
        QTest::newRow("give-back of 0.0004") << "process_sell_transaction_update" << -0.0004;
        QTest::newRow("change of 0.0004") << "process_sell_transaction_update" << 0.0004;
    }
    void quantitiesAreRoundedOnceAndNothingIsRefused()
    {
        QFETCH(QString, procedure);
        QFETCH(double, qty);
        const QString id = shoprows::itemIdStartingWith(*m_backend, m_shop.uid, "seclo");
        // Selling 1 first leaves something open, so a refused give-back here comes from the
        // rounding alone and not from an empty open quantity.
        QCOMPARE(shoprows::sell(*m_client, id, 1, "open-one"), QString());
        const double stock = item(id).value("htl").toDouble();
        const QString error = taskError(m_client->rpc(
            procedure,
            { { "p_item_id", id }, { "p_name", "Seclo" }, { "p_qty", qty }, { "p_idempotency_key", "tiny" } }));
        QVERIFY2(error.contains("Invalid quantity"), qPrintable(error));
        QCOMPARE(item(id).value("htl").toDouble(), stock);
    }

    void halfAThousandthMovesStockAndOpenSalesAlike()
    {
        const QString id = shoprows::itemIdStartingWith(*m_backend, m_shop.uid, "seclo");
        const double start = item(id).value("htl").toDouble();
        // 0.0005 rounds up to 0.001, so the sale lowers htl by 0.001.
        QCOMPARE(shoprows::sell(*m_client, id, 0.0005, "half"), QString());
        QCOMPARE(item(id).value("htl").toDouble(), start - 0.001);
        // The results are ignored on purpose; whichever tries succeed, together they return only
        // the 0.001 taken, so htl ends at start and no open row is left behind.
        for (int i = 0; i < 3; ++i)
            taskError(m_client->rpc("process_sell_transaction_update",
                                    { { "p_item_id", id },
                                      { "p_name", "Seclo" },
                                      { "p_qty", -0.0005 },
                                      { "p_idempotency_key", QString("back-%1").arg(i) } }));
        QCOMPARE(item(id).value("htl").toDouble(), start);
        QVERIFY(m_backend->rows("open_sale_qty").isEmpty());
    }

    // A folder written before the server kept what open memos took: its ledger of keyed steps shows what is open,
    // so a memo the counter held across the upgrade still saves, and no more than that.
    void memoHeldAcrossTheUpgradeSavesWhatTheLedgerShowsOpen()
    {
        // A temporary folder shared by the two backends below, so the second one opens what the
        // first one wrote.
        QTemporaryDir dir;
        LocalBackend::Options options;
        options.dataDir = dir.path();
        options.passwordIterations = 1000;
        QString uid;
        // Napa sells at 2 and was bought at 1.
        const auto memo = [](const QString& memoId, double qty) {
            return QJsonObject { { "p_items",
                                   QJsonArray { QJsonObject { { "item_id", "napa" },
                                                              { "history_id", memoId },
                                                              { "qty", qty },
                                                              { "bby", qty },
                                                              { "bmp", 2 * qty },
                                                              { "csp", 2 * qty } } } },
                                 { "p_memo_id", memoId },
                                 { "p_sub_total", 2 * qty },
                                 { "p_payable", 2 * qty },
                                 { "p_paid", 2 * qty },
                                 { "p_idempotency_key", memoId } };
        };
        {
            // The inner scope ends this backend before the second one opens the same folder.
            LocalBackend before(options);
            QVERIFY(before.start());
            uid = before.createUser("old@example.com", "secret-123");
            // Napa starts with htl 10.
            before.callProcedure("add_item_with_totals",
                                 { { "p_item_id", "napa" },
                                   { "p_ans", "Napa" },
                                   { "p_dpr", 2 },
                                   { "p_sfx", 1 },
                                   { "p_htl", 10 },
                                   { "p_hal", "" },
                                   { "p_cdt", "" } },
                                 uid);
            // Two keyed sales of 4 and 2 leave 6 units open; the OLD-1 memo below settles 2 of
            // them, leaving 4.
            before.callProcedure("process_sell_transaction",
                                 { { "p_item_id", "napa" }, { "p_qty", 4 }, { "p_idempotency_key", "old:sale" } }, uid);
            before.callProcedure("process_sell_transaction",
                                 { { "p_item_id", "napa" }, { "p_qty", 2 }, { "p_idempotency_key", "old:sale2" } },
                                 uid);
            before.callProcedure("save_sell_history_and_memo", memo("OLD-1", 2), uid);
            // As the earlier version left it: nothing kept of what the open memo took.
            before.store().deleteRows("open_sale_qty", {});
            // Together with the emptied open_sale_qty table, user version 0 makes the folder look
            // like one written before open quantities were kept.
            before.store().db().setUserVersion(0);
        }
        LocalBackend after(options);
        QVERIFY(after.start());
        // Runs a save in-process and returns the Fault message, or an empty string when the save
        // succeeds.
        const auto refusal = [&](const QJsonObject& args) {
            try {
                after.callProcedure("save_sell_history_and_memo", args, uid);
                return QString();
            } catch (const Fault& f) {
                return f.message;
            }
        };
        // The open quantity rebuilt from the keyed steps is 6 sold minus 2 saved, which is 4: a
        // memo of 5 is refused, a memo of 4 saves, and then even 0.001 more is refused.
        QVERIFY(refusal(memo("OLD-2", 5)).contains("Cannot save 5"));
        QCOMPARE(refusal(memo("OLD-2", 4)), QString());
        QVERIFY(refusal(memo("OLD-3", 0.001)).contains("Cannot save"));
    }

    void counterFiltersFindDemoItemsByNamePrefixAndBarcode_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("firstIdPrefix");
        QTest::addColumn<int>("count");
        // A name prefix matches 3 demo items, the full barcode matches one seclo item, a barcode
        // prefix matches 9, and "zzz" matches none.
        QTest::newRow("name prefix") << "napa"
                                     << "napa" << 3;
        QTest::newRow("barcode") << "8941100500040"
                                 << "seclo" << 1;
        QTest::newRow("barcode prefix") << "89411005000"
                                        << "" << 9;
        QTest::newRow("nothing") << "zzz"
                                 << "" << 0;
    }
    void counterFiltersFindDemoItemsByNamePrefixAndBarcode()
    {
        QFETCH(QString, query);
        QFETCH(QString, firstIdPrefix);
        QFETCH(int, count);
        // The counter backend works over the same client, and its owner uid must be the demo
        // shop's.
        SupabaseCounterBackend counter(m_client);
        QCOMPARE(counter.ownerUid(), m_shop.uid);
        const QJsonArray rows = QCoro::waitFor(counter.searchItems(counter.ownerUid(), query));
        QCOMPARE(rows.size(), count);
        // When the row gives no prefix, only the count and the presence of the data and htl fields
        // are checked.
        if (!firstIdPrefix.isEmpty())
            QVERIFY(rows.first().toObject().value("item_id").toString().startsWith(firstIdPrefix));
        for (const auto& r : rows)
            QVERIFY(r.toObject().contains("data") && r.toObject().contains("htl"));
    }

    void priceReadAnswersJsonPathsAsText()
    {
        SupabaseCounterBackend counter(m_client);
        const QString id = shoprows::itemIdStartingWith(*m_backend, m_shop.uid, "seclo");
        const QJsonArray rows
            = QCoro::waitFor(counter.readItem(counter.ownerUid(), id, "item_id,updated_at,data->>dpr,data->>sfx"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().toObject().value("dpr").toString(), QString("6"));
    }

private:
    /// Saves a memo of one line of the item (and a second one when `secondQty` is above 0) at the item's prices,
    /// paid in full.
    QString save(const QString& memoId, const QString& id, double qty, const QString& key, double secondQty = 0)
    {
        // Looks up the item's row; when none is found, data is empty and every price below works
        // out to 0.
        const QJsonArray items = m_backend->rows("all_client_data", { { "owner_uid", m_shop.uid }, { "item_id", id } });
        const QJsonObject data = items.isEmpty() ? QJsonObject() : items.first().toObject().value("data").toObject();
        QJsonArray lines;
        double total = 0;
        // The first line is always added, even for a quantity of 0, while a second quantity of 0
        // stops the loop; for example qty 1.5 and secondQty 1.5 give lines h0 and h1 with a total
        // of 3 × dpr.
        for (const double q : { qty, secondQty }) {
            if (q == 0 && !lines.isEmpty())
                break;
            const double value = q * data.value("dpr").toDouble();
            lines.append(QJsonObject { { "item_id", id },
                                       { "history_id", QString("h%1").arg(lines.size()) },
                                       { "sell_date", "2025-03-04" },
                                       { "name", "Seclo" },
                                       { "qty", q },
                                       { "bby", q * data.value("sfx").toDouble() },
                                       { "bmp", value },
                                       { "csp", value } });
            total += value;
        }
        // The memo is sent as paid in full, with the sub-total, payable and paid amounts all set
        // to the sum of the line values.
        return taskError(m_client->rpc("save_sell_history_and_memo",
                                       { { "p_items", lines },
                                         { "p_memo_id", memoId },
                                         { "p_sub_total", total },
                                         { "p_payable", total },
                                         { "p_paid", total },
                                         { "p_idempotency_key", key } }));
    }

    QJsonObject item(const QString& id)
    {
        // Calls first() without checking for an empty result, so callers must pass the id of an
        // item that exists in the demo shop.
        return m_backend->rows("all_client_data", { { "owner_uid", m_shop.uid }, { "item_id", id } })
            .first()
            .toObject();
    }

    // Owns the fixture that runs the demo shop; m_backend and m_client point into what it starts
    // and are set again by each init.
    std::unique_ptr<ClientBackendFixture> m_fx;
    LocalBackend* m_backend = nullptr;
    DemoShop m_shop;
    backend::SupabaseClient* m_client = nullptr;
};

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstSaleProcedures)
#include "tst_sale_procedures.moc"
