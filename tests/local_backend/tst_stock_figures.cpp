#include "backend_fixture.h"

#include "common/sqlite_db.h"
#include "local_backend/local_store.h"

#include <QTest>

#include <cmath>

using namespace localbackend;

// The current-stock figures of the "memo_count" row (stock at buy price, stock at MRP) are kept by difference as
// items change; whatever the series of changes, they must equal a valuation of every item from scratch.
class TstStockFigures : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_fx = std::make_unique<BackendFixture>();
        m_a = m_fx->backend->createUser("a@example.com", "secret-123");
        m_b = m_fx->backend->createUser("b@example.com", "secret-123");
    }
    void cleanup() { m_fx.reset(); }

    void keptFiguresEqualAFullValuationAfterEveryChange()
    {
        LocalBackend& server = *m_fx->backend;
        LocalStore& store = server.store();
        const auto check = [&](const char* step) {
            for (const QString& owner : { m_a, m_b }) {
                const QPair<double, double> kept = keptFigures(owner);
                const QPair<double, double> full = fullValuation(owner);
                if (kept != full)
                    qWarning("after %s: kept %.3f / %.3f, valued %.3f / %.3f", step, kept.first, kept.second,
                             full.first, full.second);
                QCOMPARE(kept, full);
            }
        };

        // Prices as numbers, as numeric text, as text that is no number; fractions whose products round.
        server.insertRow("all_client_data", item(m_a, "a1", 3, QJsonObject { { "sfx", 0.1 }, { "dpr", 0.15 } }));
        server.insertRow("all_client_data", item(m_a, "a2", 7.5, QJsonObject { { "sfx", "2.345" }, { "dpr", "3" } }));
        server.insertRow("all_client_data", item(m_a, "a3", 2, QJsonObject { { "sfx", "abc" }, { "dpr", 1.0005 } }));
        server.insertRow("all_client_data", item(m_b, "b1", 11, QJsonObject { { "sfx", 1.1 }, { "dpr", 2.2 } }));
        check("inserts");
        QVERIFY(keptFigures(m_a).first > 0);

        // `data` that is not an object, or a price missing, values the item at 0.
        server.insertRow("all_client_data", item(m_a, "bad1", 5, QJsonValue("not json {")));
        server.insertRow("all_client_data", item(m_a, "bad2", 5, QJsonArray { 1, 2 }));
        server.insertRow("all_client_data", item(m_a, "bad3", 5, QJsonObject { { "dpr", 4 } }));
        check("invalid data");

        // Through the wire with the server's rights (items are closed to clients' own writes): several rows in one
        // request, an upsert, a change, a delete.
        const QJsonArray batch { item(m_a, "w1", 4, QJsonObject { { "sfx", 2.5 }, { "dpr", 4 } }),
                                 item(m_a, "w2", 0.333, QJsonObject { { "sfx", 3.3333 }, { "dpr", 5.5555 } }) };
        QCOMPARE(m_fx->post("/rest/v1/all_client_data", batch, m_fx->serviceKey()).status, 201);
        check("a batch insert");
        QCOMPARE(m_fx->post("/rest/v1/all_client_data?on_conflict=owner_uid,item_id",
                            item(m_a, "w1", 9, QJsonObject { { "sfx", 2.75 }, { "dpr", 4.25 } }), m_fx->serviceKey(),
                            { { "Prefer", "resolution=merge-duplicates" } })
                     .status,
                 201);
        check("an upsert");
        QCOMPARE(m_fx->send("PATCH", "/rest/v1/all_client_data?item_id=eq.w2",
                            "{\"data\":{\"sfx\":\"7.77\",\"dpr\":\"x\"}}", m_fx->serviceKey())
                     .status,
                 204);
        check("prices changed");
        QCOMPARE(m_fx->send("PATCH", "/rest/v1/all_client_data?item_id=in.(a1,a2,bad3)", "{\"htl\":12.25}",
                            m_fx->serviceKey())
                     .status,
                 204);
        check("stock changed");
        QCOMPARE(m_fx->send("PATCH", "/rest/v1/all_client_data?item_id=eq.bad1", "{\"data\":{\"sfx\":6,\"dpr\":8}}",
                            m_fx->serviceKey())
                     .status,
                 204);
        QCOMPARE(
            m_fx->send("PATCH", "/rest/v1/all_client_data?item_id=eq.a3", "{\"data\":\"{broken\"}", m_fx->serviceKey())
                .status,
            204);
        check("data mended and broken");
        QCOMPARE(m_fx->send("DELETE", "/rest/v1/all_client_data?item_id=eq.w1", {}, m_fx->serviceKey()).status, 204);
        check("a delete");

        // A sale takes stock in its own step.
        server.callProcedure("process_sell_transaction", { { "p_item_id", "a2" }, { "p_qty", 1.5 } }, m_a);
        check("a sale");

        // One transaction: the same item changed twice, an item made and dropped, an item moved to the other account.
        {
            LocalStore::Transaction tx(store);
            store.updateRows("all_client_data", { { "owner_uid", m_a }, { "item_id", "a1" } }, { { "htl", 1 } });
            store.updateRows("all_client_data", { { "owner_uid", m_a }, { "item_id", "a1" } }, { { "htl", 40 } });
            store.insertRow("all_client_data", item(m_a, "brief", 3, QJsonObject { { "sfx", 9 }, { "dpr", 9 } }));
            store.deleteRows("all_client_data", { { "owner_uid", m_a }, { "item_id", "brief" } });
            store.updateRows("all_client_data", { { "owner_uid", m_a }, { "item_id", "bad1" } },
                             { { "owner_uid", m_b } });
            tx.commit();
        }
        check("one transaction of several changes");

        // A transaction rolled back leaves the figures as they were.
        const QPair<double, double> before = keptFigures(m_a);
        {
            LocalStore::Transaction tx(store);
            store.updateRows("all_client_data", { { "owner_uid", m_a }, { "item_id", "a1" } }, { { "htl", 1000 } });
        }
        QCOMPARE(keptFigures(m_a), before);
        check("a rollback");

        // Every item of an account gone: nothing left in stock.
        store.deleteRows("all_client_data", { { "owner_uid", m_b } });
        check("all of one account's items deleted");
        QCOMPARE(keptFigures(m_b), qMakePair(0.0, 0.0));
    }

    void figuresZeroedBesideTheItemsStayZero()
    {
        // As the delete-all does: the items and the figures go in one transaction; the memo counter stays.
        LocalBackend& server = *m_fx->backend;
        LocalStore& store = server.store();
        server.insertRow("all_client_data", item(m_a, "a1", 4, QJsonObject { { "sfx", 2 }, { "dpr", 3 } }));
        store.updateRows("total_other_record", memoCountKey(m_a), { { "cnta", 17 } });
        {
            LocalStore::Transaction tx(store);
            store.deleteRows("all_client_data", { { "owner_uid", m_a } });
            store.updateRows("total_other_record", memoCountKey(m_a), { { "cntb", 0 }, { "cntc", 0 } });
            tx.commit();
        }
        QCOMPARE(keptFigures(m_a), qMakePair(0.0, 0.0));
        QCOMPARE(memoCountRow(m_a).value("cnta").toDouble(), 17.0);
        server.insertRow("all_client_data", item(m_a, "a2", 2, QJsonObject { { "sfx", 5 }, { "dpr", 6 } }));
        QCOMPARE(keptFigures(m_a), qMakePair(10.0, 12.0));
    }

    void aStartOrAMissingRowValuesTheStockInFull()
    {
        LocalBackend& server = *m_fx->backend;
        server.insertRow("all_client_data", item(m_a, "a1", 4, QJsonObject { { "sfx", 2.5 }, { "dpr", 3 } }));
        server.insertRow("all_client_data", item(m_b, "b1", 2, QJsonObject { { "sfx", 1 }, { "dpr", 1 } }));

        // Figures written by an earlier server (or edited while none ran) are set right on the next start.
        server.store().db().run("UPDATE total_other_record SET cntb = 999, cntc = 1 WHERE owner_uid = ?", { m_a });
        server.store().db().run("DELETE FROM total_other_record WHERE owner_uid = ?", { m_b });
        m_fx->restart();
        QCOMPARE(keptFigures(m_a), qMakePair(10.0, 12.0));
        QCOMPARE(keptFigures(m_b), qMakePair(2.0, 2.0));

        // A row that went missing is valued in full at the next change.
        m_fx->backend->store().db().run("DELETE FROM total_other_record WHERE owner_uid = ?", { m_a });
        m_fx->backend->updateRows("all_client_data", { { "owner_uid", m_a }, { "item_id", "a1" } }, { { "htl", 5 } });
        QCOMPARE(keptFigures(m_a), fullValuation(m_a));
        QCOMPARE(keptFigures(m_a), qMakePair(12.5, 15.0));
    }

    // An item worth 10^12 or more at its buy price or MRP would take the figure past the bound the figures keep:
    // whichever procedure stocks or prices it so is refused, as one whose sum of items would pass it is, and the
    // figures and the item stay as they were.
    void anItemWorthTheBoundIsRefusedOnEveryPath_data()
    {
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("figure");
        // "bulk" holds 999,999 units at buy price 1 and MRP 2.
        const double price = 999999999;
        QTest::newRow("a new item") << "add_item_with_totals"
                                    << QJsonObject { { "p_item_id", "huge" },
                                                     { "p_dpr", 1 },
                                                     { "p_sfx", price },
                                                     { "p_htl", price } }
                                    << "cntb";
        const auto edit = [](double mrp, double buy) {
            return QJsonObject { { "p_old_item_id", "bulk" },
                                 { "p_ans", "Bulk" },
                                 { "p_bbg", "" },
                                 { "p_bfs", "" },
                                 { "p_bgn", "" },
                                 { "p_cdt", "" },
                                 { "p_dpr", mrp },
                                 { "p_hal", "" },
                                 { "p_sfx", buy },
                                 { "p_unt", "" },
                                 { "p_siz", "" },
                                 { "p_str", "" },
                                 { "p_locat", "" } };
        };
        QTest::newRow("an edited buy price") << "update_item_and_apply_pmrp" << edit(2, price) << "cntb";
        QTest::newRow("an edited MRP") << "update_item_and_apply_pmrp" << edit(price, 1) << "cntc";
        const QJsonObject line { { "item_id", "bulk" }, { "dqty", 1 }, { "dmrp", price }, { "dbuy1", 1 } };
        QTest::newRow("a purchase's new MRP")
            << "apply_stock_action2" << QJsonObject { { "p_comid", "acme" },     { "p_items", QJsonArray { line } },
                                                      { "p_net_pay", 1 },        { "p_paid_amount", 1 },
                                                      { "p_paid_given", 0 },     { "p_due", 1 },
                                                      { "p_reason", "Purchase" } }
            << "cntc";
    }
    void anItemWorthTheBoundIsRefusedOnEveryPath()
    {
        QFETCH(QString, procedure);
        QFETCH(QJsonObject, args);
        QFETCH(QString, figure);
        LocalBackend& server = *m_fx->backend;
        server.insertRow("all_client_data", item(m_a, "bulk", 999999, QJsonObject { { "sfx", 1 }, { "dpr", 2 } }));
        const QPair<double, double> before = keptFigures(m_a);
        const QJsonArray items = server.rows("all_client_data", { { "owner_uid", m_a } });
        if (procedure == "apply_stock_action2")
            args.insert("p_owner_uid", m_a);
        try {
            server.callProcedure(procedure, args, m_a);
            QFAIL("the item was taken");
        } catch (const Fault& f) {
            QCOMPARE(f.code, QStringLiteral("22003"));
            QVERIFY2(f.message.contains(figure), qPrintable(f.message));
        }
        QCOMPARE(keptFigures(m_a), before);
        QCOMPARE(server.rows("all_client_data", { { "owner_uid", m_a } }), items);
    }

private:
    static QJsonObject item(const QString& owner, const QString& id, double stock, const QJsonValue& data)
    {
        return { { "owner_uid", owner }, { "item_id", id }, { "htl", stock }, { "data", data } };
    }

    static QJsonObject memoCountKey(const QString& owner)
    {
        return { { "owner_uid", owner }, { "chart", "memo_count" }, { "record_date", "total" } };
    }

    QJsonObject memoCountRow(const QString& owner)
    {
        return m_fx->backend->rows("total_other_record", memoCountKey(owner)).at(0).toObject();
    }

    QPair<double, double> keptFigures(const QString& owner)
    {
        const QJsonObject row = memoCountRow(owner);
        return { row.value("cntb").toDouble(), row.value("cntc").toDouble() };
    }

    /// Every item of the account valued from scratch: stock times unit price, each item to the thousandth.
    QPair<double, double> fullValuation(const QString& owner)
    {
        const auto price = [](const QJsonValue& data, const char* key) {
            const QJsonValue v = data.toObject().value(QLatin1String(key));
            return v.isString() ? v.toString().toDouble() : v.toDouble();
        };
        qint64 byp = 0;
        qint64 mrp = 0;
        for (const QJsonValue& v : m_fx->backend->rows("all_client_data", { { "owner_uid", owner } })) {
            const QJsonObject row = v.toObject();
            const double stock = row.value("htl").toDouble();
            byp += std::llround(stock * price(row.value("data"), "sfx") * 1000);
            mrp += std::llround(stock * price(row.value("data"), "dpr") * 1000);
        }
        return { byp / 1000.0, mrp / 1000.0 };
    }

    std::unique_ptr<BackendFixture> m_fx;
    QString m_a;
    QString m_b;
};

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstStockFigures)
#include "tst_stock_figures.moc"
