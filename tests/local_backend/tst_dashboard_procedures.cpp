/*
 * Starts a demo shop in init and stops it in cleanup, then calls dashboard procedures through the
 * client while reading tables straight from the local backend to check the results. The checks
 * cover the overview counts and their integer type on the wire. They follow the stock figures kept
 * in the memo_count row of total_other_record as items are added, changed and removed, and after a
 * sale, where rowChanged signals show the item and the figures changing together. The last test
 * covers the per-period visit counters set by saving a memo and cleared by reverting it.
 */
#include "backend/supabase_client.h"
#include "client_backend_fixture.h"
#include "local_backend/local_backend.h"
#include "task_error.h"

#include <QtTest>

#include <memory>

using namespace localbackend;

class TstDashboardProcedures : public QObject
{
    Q_OBJECT
private slots:
    // startDemoShop fills the fixture, backend, client and shop. If it fails, init fails and the
    // test body does not run.
    void init() { QVERIFY(ClientBackendFixture::startDemoShop(m_fx, m_backend, m_client, m_shop)); }
    void cleanup() { ClientBackendFixture::stopDemoShop(m_fx, m_backend, m_client); }

    void overviewCountsTheAccountsItemsAndSuppliersAsIntegers()
    {
        const QJsonArray demoItems = m_backend->rows("all_client_data", { { "owner_uid", m_shop.uid } });
        const QJsonArray demoSuppliers = m_backend->rows("cli_company", { { "won_uid", m_shop.uid } });
        QVERIFY(!demoItems.isEmpty());
        QVERIFY(!demoSuppliers.isEmpty());
        // Another account's rows are not counted.
        const QString other = m_backend->createUser("other@example.com", "secret-pass-1");
        m_backend->insertRow("cli_company", { { "won_uid", other }, { "comid", "x" }, { "cname", "X" } });

        const QJsonValue answer = awaitOk(m_client->rpc("get_stock_sales_overview"));
        QVERIFY(answer.isArray());
        const QJsonObject row = answer.toArray().first().toObject();
        // Integers on the wire: the page refuses a count written as 12.0.
        QCOMPARE(row.value("total_products").toVariant().typeId(), int(QMetaType::LongLong));
        QCOMPARE(row.value("total_products").toInteger(), demoItems.size());
        QCOMPARE(row.value("total_suppliers").toInteger(), demoSuppliers.size());
    }

    void stockFiguresFollowEveryItemChangeAndLeaveTheMemoCounter()
    {
        // The memo counter lives in the same row.
        QCOMPARE(awaitOk(m_client->rpc("increment_memo_counter", { { "p_owner_uid", m_shop.uid } })).toDouble(), 1.0);
        const QJsonObject seeded = memoCount();
        // cntb must equal the sum of stock times sfx over the shop's items, and cntc the sum of
        // stock times dpr, both rounded to three decimals.
        QCOMPARE(seeded.value("cntb").toDouble(), expected("sfx"));
        QCOMPARE(seeded.value("cntc").toDouble(), expected("dpr"));
        QCOMPARE(seeded.value("cnta").toDouble(), 1.0);

        // An item added through the REST interface, then its stock changed, then removed (with the server's key:
        // clients change items only through procedures).
        SupabaseClient* server = m_fx->serverClient();
        // Stock 4 at sfx "2.5" and dpr 4 should add 4×2.5=10 to cntb and 4×4=16 to cntc. sfx is
        // sent as a string and still counts as a number.
        const QJsonObject item { { "owner_uid", m_shop.uid },
                                 { "item_id", "dash-test" },
                                 { "htl", 4 },
                                 { "data", QJsonObject { { "sfx", "2.5" }, { "dpr", 4 } } } };
        awaitOk(server->from("all_client_data").insert(item).execute());
        QCOMPARE(memoCount().value("cntb").toDouble(), seeded.value("cntb").toDouble() + 10);
        QCOMPARE(memoCount().value("cntc").toDouble(), seeded.value("cntc").toDouble() + 16);
        // Dropping the stock to 1 leaves that item contributing 2.5 to cntb.
        awaitOk(server->from("all_client_data").update({ { "htl", 1 } }).eq("item_id", "dash-test").execute());
        QCOMPARE(memoCount().value("cntb").toDouble(), seeded.value("cntb").toDouble() + 2.5);
        awaitOk(server->from("all_client_data").remove().eq("item_id", "dash-test").execute());
        QCOMPARE(memoCount().value("cntb").toDouble(), seeded.value("cntb").toDouble());
        QCOMPARE(memoCount().value("cntc").toDouble(), seeded.value("cntc").toDouble());
        // None of these item changes touch the memo counter, which stays at 1.
        QCOMPARE(memoCount().value("cnta").toDouble(), 1.0);
    }

    void aSaleChangesTheStockFiguresInItsOwnStep()
    {
        const QJsonObject item = m_backend->rows("all_client_data", { { "owner_uid", m_shop.uid } }).first().toObject();
        const double buy = item.value("data").toObject().value("sfx").toDouble();
        // Example: with cntb at 100 and buy at 8, selling 2 must leave cntb at 84, rounded to
        // three decimals.
        const double before = memoCount().value("cntb").toDouble();
        // Attached before the sale so every rowChanged emitted during it is recorded. Each
        // signal's first argument is the table name.
        QSignalSpy changes(m_backend, &LocalBackend::rowChanged);
        QCOMPARE(
            taskError(m_client->rpc("process_sell_transaction",
                                    { { "p_item_id", item.value("item_id") }, { "p_name", "x" }, { "p_qty", 2 } })),
            QString());
        QCOMPARE(memoCount().value("cntb").toDouble(), std::round((before - 2 * buy) * 1000) / 1000);
        // One procedure, one transaction: the item and the stock figures are announced together.
        QStringList tables;
        for (const auto& c : changes)
            tables << c.at(0).toString();
        QVERIFY(tables.contains("all_client_data"));
        QVERIFY(tables.contains("total_other_record"));

        // A refused sale changes neither.
        const double after = memoCount().value("cntb").toDouble();
        // A quantity of a million must come back as an error and leave cntb at its post-sale
        // value.
        QVERIFY(
            !taskError(m_client->rpc("process_sell_transaction",
                                     { { "p_item_id", item.value("item_id") }, { "p_name", "x" }, { "p_qty", 1e6 } }))
                 .isEmpty());
        QCOMPARE(memoCount().value("cntb").toDouble(), after);
    }

    void memoWithAMobileCountsAVisitedCustomer_data()
    {
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<double>("visited");
        QTest::newRow("with mobile") << "01711" << 1.0;
        QTest::newRow("blank mobile") << "  " << 0.0;
    }
    void memoWithAMobileCountsAVisitedCustomer()
    {
        QFETCH(QString, mobile);
        QFETCH(double, visited);
        QJsonObject args = memo("M-1");
        args.insert("p_mobile", mobile);
        // The key is built from the trimmed mobile: "visit-01711" or "visit-". The revert below
        // uses the same key.
        args.insert("p_idempotency_key", "visit-" + mobile.trimmed());
        recordSales(*m_backend, m_shop.uid, args.value("p_items").toArray());
        QCOMPARE(taskError(m_client->rpc("save_sell_history_and_memo", args)), QString());
        // For each of the four periods, the chart_counta row must count one memo (cnth). It counts
        // a visit (cntf) only when the mobile is not blank, so "  " gives 0.
        for (const auto& [table, period] :
             { std::pair { "daily_other_record", "2025-03-04" }, std::pair { "month_other_record", "2025-03" },
               std::pair { "year_other_record", "2025" }, std::pair { "total_other_record", "total" } }) {
            const QJsonObject row = counter(table, "chart_counta", period);
            QCOMPARE(row.value("cnth").toDouble(), 1.0);
            QCOMPARE(row.value("cntf").toDouble(), visited);
        }
        // Taking the step back takes the visit back too.
        QCOMPARE(taskError(m_client->rpc("revert_checkout_step",
                                         { { "p_idempotency_key", args.value("p_idempotency_key") } })),
                 QString());
        // After the revert, the day's visit count is back to 0.
        QCOMPARE(counter("daily_other_record", "chart_counta", "2025-03-04").value("cntf").toDouble(), 0.0);
    }

private:
    QJsonObject memoCount() { return counter("total_other_record", "memo_count", "total"); }

    QJsonObject counter(const char* table, const char* chart, const QString& period)
    {
        const QJsonArray rows = m_backend->rows(
            QString::fromLatin1(table), { { "owner_uid", m_shop.uid }, { "chart", chart }, { "record_date", period } });
        return rows.isEmpty() ? QJsonObject() : rows.first().toObject();
    }

    // Recomputes a stock figure from the items. Example: stock 10 at sfx 1.5 gives 15.
    double expected(const char* price)
    {
        double sum = 0;
        for (const QJsonValue& v : m_backend->rows("all_client_data", { { "owner_uid", m_shop.uid } })) {
            const QJsonObject row = v.toObject();
            sum += row.value("htl").toDouble() * row.value("data").toObject().value(price).toDouble();
        }
        return std::round(sum * 1000) / 1000;
    }

    // One line of napa at quantity 1, dated 2025-03-04 to match the counter periods checked above.
    // Sub total 10 less discount 0.5 leaves 9.5 paid, and the totals are sent as strings.
    static QJsonObject memo(const QString& memoId)
    {
        const QJsonArray items { QJsonObject { { "item_id", "napa" },
                                               { "history_id", "h1" },
                                               { "sell_date", "2025-03-04" },
                                               { "name", "Napa" },
                                               { "company", "Beximco" },
                                               { "date_time", "04-03-2025 10:15 AM" },
                                               { "qty", 1 },
                                               { "bby", 8 },
                                               { "bmp", 10 },
                                               { "csp", 9.5 },
                                               { "snm", "admin" } } };
        return { { "p_items", items },      { "p_memo_id", memoId }, { "p_adj_date", "" },
                 { "p_sub_total", "10.0" }, { "p_disc", "0.5" },     { "p_prev_due", "0" },
                 { "p_payable", "9.5" },    { "p_paid", "9.5" },     { "p_due", "0" },
                 { "p_mobile", "01711" },   { "p_name", "Rahim" },   { "p_date_time", "04-03-2025 10:15 AM" } };
    }

    std::unique_ptr<ClientBackendFixture> m_fx;
    LocalBackend* m_backend = nullptr;
    SupabaseClient* m_client = nullptr;
    DemoShop m_shop;
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstDashboardProcedures)
#include "tst_dashboard_procedures.moc"
