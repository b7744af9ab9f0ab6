#include "backend/supabase_client.h"
#include "client_backend_fixture.h"
#include "counter/supabase_counter_backend.h"
#include "local_backend/local_backend.h"
#include "local_backend/sale_procedures.h"
#include "platform/preferences.h"
#include "task_error.h"
#include "test_env.h"

#include <QtTest>

#include <memory>

using namespace localbackend;

class TstSaleProcedures : public QObject
{
    Q_OBJECT
private slots:
    void init() { QVERIFY(ClientBackendFixture::startDemoShop(m_fx, m_backend, m_client, m_shop)); }
    void cleanup() { ClientBackendFixture::stopDemoShop(m_fx, m_backend, m_client); }

    void saleLowersStockAndBumpsUpdatedAt()
    {
        const QString id = itemIdStartingWith("seclo");
        const QJsonObject before = item(id);
        QTest::qWait(5); // a later time stamp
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
        const QString id = itemIdStartingWith("seclo");
        const double stock = item(id).value("htl").toDouble();
        const QJsonObject args { { "p_item_id", id }, { "p_name", "Seclo" }, { "p_qty", stock + 1 },
                                 { "p_bby", 0.0 },    { "p_bmp", 0.0 },      { "p_csp", 0.0 } };
        const QString error = taskError(m_client->rpc("process_sell_transaction", args));
        QVERIFY2(error.contains("Not enough stock"), qPrintable(error));
        QCOMPARE(item(id).value("htl").toDouble(), stock);
    }

    void forgedGiveBackOfAHugeQuantityIsRefused()
    {
        const QString id = itemIdStartingWith("seclo");
        const double stock = item(id).value("htl").toDouble();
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
        const QString id = itemIdStartingWith("seclo");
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
        const QString id = itemIdStartingWith("seclo");
        const double start = item(id).value("htl").toDouble();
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
        QVERIFY(change(-1, "forged").contains("Cannot give back"));
        QCOMPARE(item(id).value("htl").toDouble(), start);

        QCOMPARE(taskError(m_client->rpc(
                     "process_sell_transaction",
                     { { "p_item_id", id }, { "p_name", "Seclo" }, { "p_qty", 3 }, { "p_idempotency_key", "sale" } })),
                 QString());
        QVERIFY(change(-3.5, "too-much").contains("Cannot give back"));
        QCOMPARE(change(-1, "less"), QString());
        QCOMPARE(item(id).value("htl").toDouble(), start - 2);

        const QJsonArray lines { QJsonObject { { "item_id", id },
                                               { "history_id", "h1" },
                                               { "sell_date", "2025-03-04" },
                                               { "name", "Seclo" },
                                               { "qty", "2" },
                                               { "bby", 0 },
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
        QVERIFY(change(-2, "after-save").contains("Cannot give back"));
        QCOMPARE(item(id).value("htl").toDouble(), start - 2);

        QCOMPARE(taskError(m_client->rpc("revert_checkout_step", { { "p_idempotency_key", "memo" } })), QString());
        QCOMPARE(change(-2, "after-revert"), QString());
        QCOMPARE(item(id).value("htl").toDouble(), start);
        QVERIFY(change(-0.001, "nothing-open").contains("Cannot give back"));
    }

    void counterFiltersFindDemoItemsByNamePrefixAndBarcode_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("firstIdPrefix");
        QTest::addColumn<int>("count");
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
        SupabaseCounterBackend counter(m_client);
        QCOMPARE(counter.ownerUid(), m_shop.uid);
        const QJsonArray rows = QCoro::waitFor(counter.searchItems(counter.ownerUid(), query));
        QCOMPARE(rows.size(), count);
        if (!firstIdPrefix.isEmpty())
            QVERIFY(rows.first().toObject().value("item_id").toString().startsWith(firstIdPrefix));
        for (const auto& r : rows)
            QVERIFY(r.toObject().contains("data") && r.toObject().contains("htl"));
    }

    void priceReadAnswersJsonPathsAsText()
    {
        SupabaseCounterBackend counter(m_client);
        const QString id = itemIdStartingWith("seclo");
        const QJsonArray rows
            = QCoro::waitFor(counter.readItem(counter.ownerUid(), id, "item_id,updated_at,data->>dpr,data->>sfx"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().toObject().value("dpr").toString(), QString("6"));
    }

private:
    QString itemIdStartingWith(const QString& prefix)
    {
        for (const auto& r : m_backend->rows("all_client_data", { { "owner_uid", m_shop.uid } }))
            if (r.toObject().value("item_id").toString().startsWith(prefix))
                return r.toObject().value("item_id").toString();
        return {};
    }
    QJsonObject item(const QString& id)
    {
        return m_backend->rows("all_client_data", { { "owner_uid", m_shop.uid }, { "item_id", id } })
            .first()
            .toObject();
    }

    std::unique_ptr<ClientBackendFixture> m_fx;
    LocalBackend* m_backend = nullptr;
    DemoShop m_shop;
    backend::SupabaseClient* m_client = nullptr;
};

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstSaleProcedures)
#include "tst_sale_procedures.moc"
