/*
 * Exercises the local backend's money procedures on a demo shop that init starts and cleanup
 * stops: customer dues, daily cash out/in, other costs and company dues. Each test calls a
 * procedure through the client, then reads the backend's rows directly. row finds a customer's
 * person or record row, counter reads one period counter, and cashCounters and collected gather
 * the day, month, year and total counters derived from the fixed test day. Checks cover the value
 * written, the history entry, the counters in every period, a repeated idempotency key that
 * applies once, and refusals that write nothing.
 */
#include "client_backend_fixture.h"
#include "local_backend/demo_shop_seeder.h"

#include <QDate>
#include <QtTest>

class TstMoneyProcedures : public QObject
{
    Q_OBJECT
    std::unique_ptr<ClientBackendFixture> fx;
    LocalBackend* server = nullptr;
    SupabaseClient* client = nullptr;
    localbackend::DemoShop shop;

    // Every call books on this day, so its left seven characters key the month rows and its left
    // four key the year rows.
    const QString day = QStringLiteral("2026-12-13");

    // Builds customer_due_action arguments for the test day; the date-time text is read back
    // unchanged from the history entry.
    QJsonObject args(const QString& mobile, const QJsonValue& amount, const QString& action) const
    {
        return { { "p_mobile", mobile },
                 { "p_amount", amount },
                 { "p_action", action },
                 { "p_record_date", day },
                 { "p_record_date_time", "2026-12-13 / 05:07 PM" },
                 { "p_perform_by", "OWNER" } };
    }

    // A customer has a person row holding the due amount and a record row holding buy_hist. An
    // absent row reads as an empty object, so before/after comparisons still work.
    QJsonObject row(const QString& kind, const QString& mobile) const
    {
        const QJsonArray rows
            = server->rows("customer_due", { { "uid", shop.uid }, { "customer", kind }, { "mobile", mobile } });
        return rows.isEmpty() ? QJsonObject() : rows.first().toObject();
    }

    // A counter row that was never written reads as 0, so a fresh period counts from nothing.
    double counter(const QString& table, const QString& chart, const QString& period,
                   const QString& column = QStringLiteral("cntg")) const
    {
        const QJsonArray rows
            = server->rows(table, { { "owner_uid", shop.uid }, { "chart", chart }, { "record_date", period } });
        return rows.isEmpty() ? 0 : rows.first().toObject().value(column).toDouble();
    }

    /// One column of the day's cash out/in counters over the day, month, year and total rows: amounts then numbers.
    QList<double> cashCounters(const QString& column) const
    {
        QList<double> out;
        // chartb holds amounts and chart_counta the number of entries, giving eight values whose
        // first four are amounts; the difference loops below rely on this order.
        for (const QString& chart : { QStringLiteral("chartb"), QStringLiteral("chart_counta") }) {
            out << counter("daily_other_record", chart, day, column)
                << counter("month_other_record", chart, day.left(7), column)
                << counter("year_other_record", chart, day.left(4), column)
                << counter("total_other_record", chart, "total", column);
        }
        return out;
    }

    /// The dues-collected counters of the test day's day, month, year and total rows: amounts then numbers.
    QList<double> collected() const
    {
        QList<double> out;
        // Collections are counted in chart_countb rather than chart_counta, in the default cntg
        // column.
        for (const QString& chart : { QStringLiteral("chartb"), QStringLiteral("chart_countb") }) {
            out << counter("daily_other_record", chart, day) << counter("month_other_record", chart, day.left(7))
                << counter("year_other_record", chart, day.left(4)) << counter("total_other_record", chart, "total");
        }
        return out;
    }

private slots:
    void init() { QVERIFY(ClientBackendFixture::startDemoShop(fx, server, client, shop)); }
    void cleanup() { ClientBackendFixture::stopDemoShop(fx, server, client); }

    void demoShopHasCustomersWithHistories()
    {
        // The seeded shop has 12 person customers, and each one's record row must hold at least
        // one history entry.
        const QJsonArray persons = server->rows("customer_due", { { "uid", shop.uid }, { "customer", "person" } });
        QCOMPARE(persons.size(), 12);
        for (const QJsonValue& v : persons) {
            const QJsonObject record = row("record", v.toObject().value("mobile").toString());
            QVERIFY(!record.value("buy_hist").toArray().isEmpty());
        }
    }

    void refusals_data()
    {
        // Each row spoils one field of an otherwise valid call on a seeded customer: an unknown or
        // blank mobile, an amount that is zero, negative or not a number, or an action other than
        // collect and due.
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<QJsonValue>("amount");
        QTest::addColumn<QString>("action");
        QTest::newRow("unknown mobile") << "01700000999" << QJsonValue(10) << "collect";
        QTest::newRow("amount 0") << "01720300101" << QJsonValue(0) << "collect";
        QTest::newRow("negative amount") << "01720300101" << QJsonValue(-5) << "due";
        QTest::newRow("amount not a number") << "01720300101" << QJsonValue("abc") << "due";
        QTest::newRow("unknown action") << "01720300101" << QJsonValue(10) << "refund";
        QTest::newRow("empty mobile") << "  " << QJsonValue(10) << "collect";
    }
    void refusals()
    {
        QFETCH(QString, mobile);
        QFETCH(QJsonValue, amount);
        QFETCH(QString, action);
        // Both rows are kept before the call so the test can show that a refusal leaves them
        // exactly as they were.
        const QJsonObject before = row("person", "01720300101");
        const QJsonObject recordBefore = row("record", "01720300101");
        QVERIFY(!failureOf(client->rpc("customer_due_action", args(mobile, amount, action))).message().isEmpty());
        QCOMPARE(row("person", "01720300101"), before);
        QCOMPARE(row("record", "01720300101"), recordBefore);
        // No refusal may count a collection, so all eight counters of the test day stay 0.
        QCOMPARE(collected(), QList<double>(8, 0.0));
    }

    void collectLowersTheDueRecordsItAndCountsIt()
    {
        const QString mobile = "01720300101"; // due 850
        const int entries = row("record", mobile).value("buy_hist").toArray().size();
        // The amount arrives as a string and is read as a number: 850 - 150.26 leaves 699.74.
        awaitOk(client->rpc("customer_due_action", args(mobile, "150.26", "collect")));
        QCOMPARE(row("person", mobile).value("amount").toDouble(), 699.74);
        const QJsonArray hist = row("record", mobile).value("buy_hist").toArray();
        // One collection adds exactly one history entry, recording the action, the given
        // date-time, who performed it and the amount.
        QCOMPARE(hist.size(), entries + 1);
        const QJsonObject last = hist.last().toObject();
        QCOMPARE(last.value("action").toString(), QString("collect"));
        QCOMPARE(last.value("date").toString(), QString("2026-12-13 / 05:07 PM"));
        QCOMPARE(last.value("perform").toString(), QString("OWNER"));
        QVERIFY(last.value("record").toString().contains("150.26"));
        // A single collection adds its amount to each of the four amount counters and 1 to each
        // count.
        QCOMPARE(collected(), (QList<double> { 150.26, 150.26, 150.26, 150.26, 1, 1, 1, 1 }));

        // A second collection: 699.74 - 49.74 = 650, and the counters grow to 200 and 2.
        awaitOk(client->rpc("customer_due_action", args(mobile, 49.74, "collect")));
        QCOMPARE(row("person", mobile).value("amount").toDouble(), 650.0);
        QCOMPARE(collected(), (QList<double> { 200, 200, 200, 200, 2, 2, 2, 2 }));
    }

    void addingDueRaisesItAndCreatesAMissingRecordRow()
    {
        const QString mobile = "01799999001";
        // A person row with no amount and no record row yet.
        server->insertRow("customer_due",
                          { { "uid", shop.uid }, { "customer", "person" }, { "mobile", mobile }, { "name", "New" } });
        // Adding a due of 200 to nothing gives 200 and creates the record row, which takes its
        // name from the person row.
        awaitOk(client->rpc("customer_due_action", args(mobile, 200, "due")));
        QCOMPARE(row("person", mobile).value("amount").toDouble(), 200.0);
        const QJsonArray hist = row("record", mobile).value("buy_hist").toArray();
        QCOMPARE(hist.size(), 1);
        QCOMPARE(hist.first().toObject().value("action").toString(), QString("due"));
        QCOMPARE(row("record", mobile).value("name").toString(), QString("New"));
        // Adding to a due is no collection.
        QCOMPARE(collected(), QList<double>(8, 0.0));
    }

    void aRepeatedKeyAppliesOnce()
    {
        const QString mobile = "01820300102"; // due 860.5
        // The same idempotency key twice: only the first call lowers the due (860.5 - 60.5 = 800,
        // not 739.5) and adds a history entry.
        QJsonObject a = args(mobile, 60.5, "collect");
        a.insert("p_idempotency_key", "due-test-1");
        awaitOk(client->rpc("customer_due_action", a));
        awaitOk(client->rpc("customer_due_action", a));
        QCOMPARE(row("person", mobile).value("amount").toDouble(), 800.0);
        QCOMPARE(row("record", mobile).value("buy_hist").toArray().size(), 2);
    }

    void anotherAccountCannotReachTheCustomer()
    {
        SupabaseClient* other = fx->client("other");
        // Another account, signed in on its own client, is refused, and the customer's due stays
        // at its seeded 850.
        fx->signedIn(other, "other-shop@example.com");
        QVERIFY(!failureOf(other->rpc("customer_due_action", args("01720300101", 10, "due"))).message().isEmpty());
        QCOMPARE(row("person", "01720300101").value("amount").toDouble(), 850.0);
    }

    void dailyCashOutInCountsEachDirectionInAllPeriods()
    {
        // Counts are compared as differences from these snapshots; cntd is the cash-out column and
        // cnte the cash-in one.
        const QList<double> outBefore = cashCounters("cntd");
        const QList<double> inBefore = cashCounters("cnte");
        awaitOk(client->rpc(
            "update_daily_cash_outin",
            { { "p_amount", 300 }, { "p_is_cash_out", true }, { "p_date", day }, { "p_idempotency_key", "cash-1" } }));
        // A call without a key is applied like any other.
        awaitOk(client->rpc("update_daily_cash_outin",
                            { { "p_amount", 1000.5 }, { "p_is_cash_out", false }, { "p_date", day } }));
        // A repeated key is answered as done and counts nothing again.
        awaitOk(client->rpc(
            "update_daily_cash_outin",
            { { "p_amount", 300 }, { "p_is_cash_out", true }, { "p_date", day }, { "p_idempotency_key", "cash-1" } }));
        const QList<double> outAfter = cashCounters("cntd");
        const QList<double> inAfter = cashCounters("cnte");
        for (int i = 0; i < 8; ++i) {
            // Cash out adds 300 and one entry, and cash in adds 1000.5 and one entry, in each of
            // the four periods; the repeated cash-1 call added nothing.
            QCOMPARE(outAfter[i] - outBefore[i], i < 4 ? 300.0 : 1.0);
            QCOMPARE(inAfter[i] - inBefore[i], i < 4 ? 1000.5 : 1.0);
        }
        // Refused: no positive amount, no direction, no day.
        for (const QJsonObject& bad : { QJsonObject { { "p_amount", 0 }, { "p_is_cash_out", true }, { "p_date", day } },
                                        QJsonObject { { "p_amount", 5 }, { "p_date", day } },
                                        QJsonObject { { "p_amount", 5 }, { "p_is_cash_out", true } } })
            QVERIFY(!failureOf(client->rpc("update_daily_cash_outin", bad)).message().isEmpty());
        // The refused calls left the cash-out counters as they were.
        QCOMPARE(cashCounters("cntd"), outAfter);
    }
    // Valid other-cost arguments whose name has blanks around it and whose reason spans two lines;
    // the key is sent only when one is given.
    QJsonObject costArgs(const QJsonValue& amount, const QString& key = {}) const
    {
        QJsonObject a { { "p_name", "  Dhaka Power " },
                        { "p_mobile", "01700100100" },
                        { "p_amount", amount },
                        { "p_reason", "Electricity bill\nfor November" },
                        { "p_date", day } };
        if (!key.isEmpty())
            a.insert("p_idempotency_key", key);
        return a;
    }

    QJsonObject company(const QString& comid) const
    {
        // Companies are looked up by won_uid and comid.
        const QJsonArray rows = server->rows("cli_company", { { "won_uid", shop.uid }, { "comid", comid } });
        return rows.isEmpty() ? QJsonObject() : rows.first().toObject();
    }

    void demoShopHasOtherCostsAndSupplierDues()
    {
        // The shop that has traded a while (the demo run's) has its other costs, booked over cash and bank.
        localbackend::DemoShopSeeder::seedPastSales(*server, shop);
        const QString uid = shop.uid;
        const QJsonArray costs = server->rows("other_cost", { { "uid", uid } });
        QVERIFY(costs.size() >= 3);
        for (const QJsonValue& v : costs) {
            const QString details = v.toObject().value("details").toString();
            // The details text is three labelled lines: name, mobile and cost reason.
            QVERIFY(details.startsWith("Name: "));
            QVERIFY(details.contains("\nMobile: "));
            QVERIFY(details.contains("\nCost reason: "));
            QVERIFY(!v.toObject().value("hist_id").toString().isEmpty());
        }
        double costTotal = 0;
        for (const QJsonValue& v : costs)
            costTotal += v.toObject().value("amount").toDouble();
        const QJsonArray counted = server->rows(
            "total_other_record", { { "owner_uid", uid }, { "chart", "chartb" }, { "record_date", "total" } });
        // The total amount counter must equal the sum of all cost rows, so the counters agree with
        // the rows.
        QCOMPARE(counted.first().toObject().value("cnta").toDouble(), costTotal);
        // The seeded supplier has a positive due.
        QVERIFY(company("squarepharmaceuticalsplc").value("due").toDouble() > 0);
        // Money only leaves a method that took it in: no method of the lived-in shop is overdrawn.
        const QJsonArray methods = server->rows("client_payment_method", { { "uid", uid } });
        QVERIFY(methods.size() >= 2);
        // On failure, the message names the method and its amount.
        for (const QJsonValue& v : methods)
            QVERIFY2(v.toObject().value("amount").toDouble() >= 0,
                     qPrintable(v.toObject().value("method_key").toString() + " "
                                + QString::number(v.toObject().value("amount").toDouble())));
    }

    void otherCostRecordIsMadeCountedAndAnsweredById()
    {
        const QList<double> before = cashCounters("cnta");
        // The amount is a string with three decimals; the answer is the new record's hist_id.
        const QJsonValue answer = awaitOk(client->rpc("add_other_cost_record", costArgs("250.456", "cost-1")));
        QVERIFY(answer.isString());
        const QJsonArray rows = server->rows("other_cost", { { "uid", shop.uid }, { "hist_id", answer.toString() } });
        QCOMPARE(rows.size(), 1);
        const QJsonObject r = rows.first().toObject();
        QCOMPARE(r.value("date").toString(), day);
        // Amounts are stored to two decimals: 250.456 becomes 250.46.
        QCOMPARE(r.value("amount").toDouble(), 250.46);
        // The name is trimmed of its blanks, and the reason keeps its inner newline.
        QCOMPARE(r.value("details").toString(),
                 QString("Name: Dhaka Power\nMobile: 01700100100\nCost reason: Electricity bill\nfor November"));
        const QList<double> after = cashCounters("cnta");
        for (int i = 0; i < 8; ++i)
            QCOMPARE(after[i] - before[i], i < 4 ? 250.46 : 1.0);

        // The same key again: the same id, no second record, no second count.
        QCOMPARE(awaitOk(client->rpc("add_other_cost_record", costArgs(250.456, "cost-1"))), answer);
        QCOMPARE(server->rows("other_cost", { { "uid", shop.uid }, { "details", r.value("details") } }).size(), 1);
        QCOMPARE(cashCounters("cnta"), after);
        // Another key makes another record with its own id.
        const QJsonValue second = awaitOk(client->rpc("add_other_cost_record", costArgs(10, "cost-2")));
        QVERIFY(second.toString() != answer.toString());
    }

    void otherCostRefusals_data()
    {
        QTest::addColumn<QString>("param");
        QTest::addColumn<QJsonValue>("value");
        // Each row replaces one field of valid arguments with a value that must be refused.
        QTest::newRow("no amount") << "p_amount" << QJsonValue(0);
        QTest::newRow("negative amount") << "p_amount" << QJsonValue(-5);
        QTest::newRow("letters") << "p_amount" << QJsonValue("abc");
        QTest::newRow("blank name") << "p_name" << QJsonValue("   ");
        QTest::newRow("blank mobile") << "p_mobile" << QJsonValue("");
        QTest::newRow("blank reason") << "p_reason" << QJsonValue(" \n ");
        // A date not written as yyyy-MM-dd.
        QTest::newRow("bad date") << "p_date" << QJsonValue("13/12/2026");
    }
    void otherCostRefusals()
    {
        QFETCH(QString, param);
        QFETCH(QJsonValue, value);
        const int before = server->rows("other_cost", { { "uid", shop.uid } }).size();
        QJsonObject a = costArgs(100);
        // insert overwrites the field that costArgs already set.
        a.insert(param, value);
        QVERIFY(!failureOf(client->rpc("add_other_cost_record", a)).message().isEmpty());
        // A refusal adds no cost row.
        QCOMPARE(server->rows("other_cost", { { "uid", shop.uid } }).size(), before);
    }

    void companyDueIsLoweredFromTheDueAsItStands()
    {
        server->updateRows("cli_company", { { "won_uid", shop.uid }, { "comid", "squarepharmaceuticalsplc" } },
                           { { "due", 500 } });
        // Another computer lowered it meanwhile: the payment comes off what is left, not off the 500 once read.
        server->updateRows("cli_company", { { "won_uid", shop.uid }, { "comid", "squarepharmaceuticalsplc" } },
                           { { "due", 320 } });
        // The 300 comes off the 320 now standing, leaving 20, which the answer also carries.
        const QJsonObject answer = awaitOk(client->rpc("pay_company_due",
                                                       { { "p_comid", "squarepharmaceuticalsplc" },
                                                         { "p_amount", 300 },
                                                         { "p_idempotency_key", "pay-1" } }))
                                       .toObject();
        QCOMPARE(answer.value("due").toDouble(), 20.0);
        QCOMPARE(company("squarepharmaceuticalsplc").value("due").toDouble(), 20.0);
        // A repeat of the same key is answered as done and lowers nothing.
        awaitOk(client->rpc(
            "pay_company_due",
            { { "p_comid", "squarepharmaceuticalsplc" }, { "p_amount", 300 }, { "p_idempotency_key", "pay-1" } }));
        QCOMPARE(company("squarepharmaceuticalsplc").value("due").toDouble(), 20.0);
        // More than the due as it stands is refused and writes nothing.
        const BackendError refused = failureOf(client->rpc(
            "pay_company_due",
            { { "p_comid", "squarepharmaceuticalsplc" }, { "p_amount", 20.01 }, { "p_idempotency_key", "pay-2" } }));
        // 20.01 is just over the remaining 20; the refusal carries this exact message.
        QCOMPARE(refused.message(), QString("Payment cannot be greater than company due."));
        QCOMPARE(company("squarepharmaceuticalsplc").value("due").toDouble(), 20.0);
        // Exactly the due brings it to 0; a company of another account is not found.
        awaitOk(client->rpc(
            "pay_company_due",
            { { "p_comid", "squarepharmaceuticalsplc" }, { "p_amount", 20 }, { "p_idempotency_key", "pay-3" } }));
        QCOMPARE(company("squarepharmaceuticalsplc").value("due").toDouble(), 0.0);
        // Calls without a key: an unknown comid and a negative amount are both refused.
        QVERIFY(!failureOf(client->rpc("pay_company_due", { { "p_comid", "nobody" }, { "p_amount", 1 } }))
                     .message()
                     .isEmpty());
        QVERIFY(!failureOf(
                     client->rpc("pay_company_due", { { "p_comid", "squarepharmaceuticalsplc" }, { "p_amount", -1 } }))
                     .message()
                     .isEmpty());
    }
};

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstMoneyProcedures)
#include "tst_money_procedures.moc"
