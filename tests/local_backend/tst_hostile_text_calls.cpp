// Texts that any signed-in member of a shop could send to the procedures and to the tables it writes directly: too
// long to be any shop's, or holding characters that would turn what lists and receipts show around. Each is refused
// with the database's own code, and nothing is stored. A customer's due history grows an entry a row.

#include "client_backend_fixture.h"
#include "local_backend/demo_shop_seeder.h"

#include "common/sqlite_db.h"

#include <QtTest>

class TstHostileTextCalls : public QObject
{
    Q_OBJECT
    std::unique_ptr<ClientBackendFixture> fx;
    LocalBackend* server = nullptr;
    SupabaseClient* client = nullptr;
    localbackend::DemoShop shop;

    static constexpr const char* kCustomer = "01720300101"; // owes 850 in the demo shop

    /// Every row of every table these calls could write, for all accounts.
    QJsonObject books() const
    {
        QJsonObject all;
        for (const char* table : { "customer_due", "customer_due_entry", "other_cost", "cash_outin",
                                   "cash_outin_history", "employee", "daily_other_record", "applied_step_key" })
            all.insert(table, server->rows(table));
        return all;
    }

    static QJsonObject with(QJsonObject args, const QString& name, const QJsonValue& value)
    {
        args.insert(name, value);
        return args;
    }

    static QJsonObject dueAction(const QString& key)
    {
        return { { "p_mobile", kCustomer },
                 { "p_amount", 10 },
                 { "p_action", "collect" },
                 { "p_record_date", QDate::currentDate().toString("yyyy-MM-dd") },
                 { "p_record_date_time", QDate::currentDate().toString("yyyy-MM-dd") + " / 05:07 PM" },
                 { "p_perform_by", "USER2" },
                 { "p_idempotency_key", key } };
    }

    static QJsonObject cost()
    {
        return { { "p_name", "Dhaka Power" },
                 { "p_mobile", "01700100100" },
                 { "p_amount", 10 },
                 { "p_reason", "Electricity" },
                 { "p_date", QDate::currentDate().toString("yyyy-MM-dd") } };
    }

    QJsonArray historyOf(const QString& mobile) const
    {
        const QJsonArray rows
            = server->rows("customer_due", { { "uid", shop.uid }, { "customer", "record" }, { "mobile", mobile } });
        return rows.isEmpty() ? QJsonArray() : rows.first().toObject().value("buy_hist").toArray();
    }

private slots:
    void init() { QVERIFY(ClientBackendFixture::startDemoShop(fx, server, client, shop)); }
    void cleanup() { ClientBackendFixture::stopDemoShop(fx, server, client); }

    // Each row a call the server took before, with the code of its refusal now.
    void procedureTextsAreBounded_data()
    {
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("code");
        const QString twoMegabytes(2 * 1024 * 1024, QLatin1Char('7'));
        const QString longRecord(300 * 1024, QLatin1Char('x'));
        QTest::newRow("due action, 2 MB date-time")
            << "customer_due_action" << with(dueAction("text:1"), "p_record_date_time", twoMegabytes) << "22001";
        QTest::newRow("due action, date-time with a line break")
            << "customer_due_action" << with(dueAction("text:2"), "p_record_date_time", "2026-12-13\n05:07 PM")
            << "22023";
        QTest::newRow("due action, date-time with a bidi override")
            << "customer_due_action"
            << with(dueAction("text:3"), "p_record_date_time", QString::fromUtf8("2026-12-13 \u202E05:07 PM"))
            << "22023";
        QTest::newRow("cost, name with a line separator (U+2028)")
            << "add_other_cost_record" << with(cost(), "p_name", QString::fromUtf8("Dhaka\u2028Power")) << "22023";
        QTest::newRow("cost, mobile with a paragraph separator (U+2029)")
            << "add_other_cost_record" << with(cost(), "p_mobile", QString::fromUtf8("017001\u2029") + "00100")
            << "22023";
        QTest::newRow("cost, 300 kB reason")
            << "add_other_cost_record" << with(cost(), "p_reason", longRecord) << "22001";
        QTest::newRow("cash, day with a NUL")
            << "update_daily_cash_outin"
            << QJsonObject { { "p_amount", 10 },
                             { "p_is_cash_out", true },
                             { "p_date", QDate::currentDate().toString("yyyy-MM-dd") + QChar(0) } }
            << "22023";
    }
    void procedureTextsAreBounded()
    {
        QFETCH(QString, procedure);
        QFETCH(QJsonObject, args);
        QFETCH(QString, code);
        const QJsonObject before = books();
        const BackendError refused = failureOf(client->rpc(procedure, args));
        QCOMPARE(refused.httpStatus(), 400);
        QCOMPARE(refused.code(), code);
        QCOMPARE(books(), before);
    }

    // The same bounds hold for the rows a client writes itself.
    void tableTextsAreBounded_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QString>("code");
        QTest::newRow("customer, 1,000,000-character name")
            << "customer_due"
            << QJsonObject { { "customer", "person" },
                             { "mobile", "01700000001" },
                             { "name", QString(1000000, QLatin1Char('R')) },
                             { "amount", 0 } }
            << "22001";
        QTest::newRow("customer, mobile with a line separator")
            << "customer_due"
            << QJsonObject { { "customer", "person" },
                             { "mobile", QString::fromUtf8("0170000\u20280002") },
                             { "name", "Rahim" },
                             { "amount", 0 } }
            << "22023";
        QTest::newRow("cash person, name with a NUL")
            << "cash_outin"
            << QJsonObject { { "pid", "01700000003" }, { "name", QString("Karim") + QChar(0) + "x" }, { "amount", 0 } }
            << "22023";
        QTest::newRow("cash person, name with bidi marks")
            << "cash_outin"
            << QJsonObject { { "pid", "01700000004" },
                             { "name", QString::fromUtf8("\u202EmiraK\u202C") },
                             { "amount", 0 } }
            << "22023";
        QTest::newRow("cash history, 300 kB record")
            << "cash_outin_history"
            << QJsonObject { { "date", "2026-12-13" },
                             { "pid", "01700000005" },
                             { "hist_id", "h1" },
                             { "history", QString(300 * 1024, QLatin1Char('y')) } }
            << "22001";
    }
    void tableTextsAreBounded()
    {
        QFETCH(QString, table);
        QFETCH(QJsonObject, row);
        QFETCH(QString, code);
        row.insert("uid", shop.uid); // the owner column of each of these tables
        const QJsonObject before = books();
        const BackendError refused = failureOf(client->from(table).insert(row).execute());
        QCOMPARE(refused.httpStatus(), 400);
        QCOMPARE(refused.code(), code);
        QCOMPARE(books(), before);
    }

    // Each action adds one row of its own to the customer's history; the customer's row keeps no copy of it, and a
    // read gives the whole history back, oldest first. Taking an action back takes its entry alone.
    void aDueHistoryGrowsAnEntryARow()
    {
        const QJsonArray before = historyOf(kCustomer);
        const auto entries = [&] {
            return server->rows("customer_due_entry", { { "uid", shop.uid }, { "mobile", kCustomer } }).size();
        };
        const qsizetype rowsBefore = entries();
        for (int i = 0; i < 3; ++i) {
            QJsonObject args = dueAction(QStringLiteral("history:%1").arg(i));
            args.insert("p_record_date_time", QStringLiteral("2026-12-13 / 05:0%1 PM").arg(i));
            awaitOk(client->rpc("customer_due_action", args));
        }
        QCOMPARE(entries(), rowsBefore + 3);
        const QJsonArray after = historyOf(kCustomer);
        QCOMPARE(after.size(), before.size() + 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(after.at(before.size() + i).toObject().value("date").toString(),
                     QStringLiteral("2026-12-13 / 05:0%1 PM").arg(i));
        // The row itself stores no history.
        const QString file = server->dataDir() + "/backend.sqlite";
        SqliteDb db(file);
        QVERIFY(db.scalar("SELECT buy_hist IS NULL FROM customer_due WHERE uid = ? AND customer = 'record' AND "
                          "mobile = ?",
                          { shop.uid, kCustomer })
                    .toBool());

        // The middle action taken back: its entry goes, the others stay in order.
        awaitOk(client->rpc("revert_checkout_step", { { "p_idempotency_key", "history:1" } }));
        const QJsonArray reverted = historyOf(kCustomer);
        QCOMPARE(reverted.size(), before.size() + 2);
        QCOMPARE(reverted.at(before.size()).toObject().value("date").toString(), QString("2026-12-13 / 05:00 PM"));
        QCOMPARE(reverted.at(before.size() + 1).toObject().value("date").toString(), QString("2026-12-13 / 05:02 PM"));
    }

    // A file whose histories are lists in the customers' rows (as every file was before) reads the same once
    // opened, and the lists move out of the rows.
    void aHistoryKeptInTheRowIsMovedWhenTheFileOpens()
    {
        const QJsonArray history { QJsonObject { { "date", "a" }, { "action", "due" }, { "record", "one\ntwo" } },
                                   QJsonObject { { "date", "b" }, { "action", "collect" }, { "amount", 1.5 } } };
        const QString dir = server->dataDir();
        fx->server.reset();
        server = nullptr;
        {
            SqliteDb db(dir + "/backend.sqlite");
            db.exec("DROP TRIGGER customer_due__history_inserted; DROP TRIGGER customer_due__history_written;"
                    "DROP TRIGGER customer_due__history_gone; DELETE FROM customer_due_entry");
            db.run("INSERT INTO customer_due (uid, customer, mobile, name, amount, buy_hist) VALUES (?, 'record', "
                   "'01711111111', 'Old', 5, ?)",
                   { shop.uid, QString::fromUtf8(QJsonDocument(history).toJson(QJsonDocument::Compact)) });
        }
        QVERIFY(fx->startServer(0));
        server = fx->server.get();
        QCOMPARE(historyOf("01711111111"), history);
        SqliteDb db(dir + "/backend.sqlite");
        QCOMPARE(
            db.scalar("SELECT count(*) FROM customer_due WHERE customer = 'record' AND buy_hist IS NOT NULL").toInt(),
            0);
        QCOMPARE(db.scalar("SELECT count(*) FROM customer_due_entry WHERE mobile = '01711111111'").toInt(), 2);
    }
};

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstHostileTextCalls)
#include "tst_hostile_text_calls.moc"
