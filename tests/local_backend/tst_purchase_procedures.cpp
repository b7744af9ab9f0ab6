// apply_stock_action2 on the local backend: stock, prices, the supplier's figures and the dashboards' counters in one
// transaction, refused whole for a wrong owner or an unknown item, applied once per idempotency key.
#include "backend/supabase_client.h"
#include "call_args.h"
#include "client_backend_fixture.h"
#include "local_backend/local_backend.h"
#include "local_backend/local_store.h"
#include "purchases/purchase_lines.h"
#include "purchases/purchase_money.h"
#include "purchases/purchase_save.h"
#include "shared/amounts.h"
#include "task_error.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace localbackend;

// Qt test class that drives the stock procedures through the client's rpc against a local backend,
// then reads the rows back from the backend directly to check what changed. Each test function
// gets a fresh demo shop from init and has it stopped by cleanup.
class TstPurchaseProcedures : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs this before every test function, so each one starts from the same state: alpha
    // with stock 10, MRP 100 and buy price 80, and beta with stock 0, MRP 50 and buy price 0. The
    // refusal tests compare against exactly these figures.
    void init()
    {
        // If the shop does not start, QVERIFY ends the test here, before any item is added to a
        // backend that is not there.
        QVERIFY(ClientBackendFixture::startDemoShop(m_fx, m_backend, m_client, m_shop));
        addItem("alpha", 10, 100, 80);
        addItem("beta", 0, 50, 0);
    }
    // QtTest runs this after every test function, failed ones included, so one test's rows never
    // reach the next.
    void cleanup() { ClientBackendFixture::stopDemoShop(m_fx, m_backend, m_client); }

    // Worked figures: purchase() sums the lines to a net pay of 900.01 + 100 = 1000.01. money()
    // then sets the invoice total to 1000 and the due to 1000 - 25 - 675 = 300, while p_net_pay
    // stays 1000.01.
    void purchaseAppliesStockPricesSupplierAndCounters()
    {
        // Lines worth 900.01 + 100; an invoice of 1,000 adjusted by 25 and paid 675 leaves 300 owed.
        QJsonObject args
            = money(purchase({ item("alpha", 10, 120, 90.001), item("beta", 2.5, 60, 40) }), 1000, 25, 675);
        // The key makes the repeated call below come back as already_applied instead of applying a
        // second time.
        args.insert("p_idempotency_key", "purchase:S1:stock");
        // The counters are read before the call and keyed by table, chart and column, so each
        // check measures growth rather than the absolute figure, which already holds the demo
        // shop's own purchases. A missing counter row reads as 0.
        QHash<QString, double> before;
        for (const auto& [table, period] : periods()) {
            for (const auto& [chart, column] : counterColumns())
                before.insert(QString(table) + chart + column, counter(table, chart, period).value(column).toDouble());
        }
        // The tests treat an empty answer from call() as success.
        QCOMPARE(call(args), QString());

        // Stock rises from 10 to 20, and the MRP takes the new line's 120.
        const QJsonObject alpha = itemRow("alpha");
        QCOMPARE(alpha.value("htl").toDouble(), 20.0);
        QCOMPARE(alpha.value("data").toObject().value("dpr").toDouble(), 120.0);
        // (10 x 80 + 10 x 90.001) / 20
        QCOMPARE(alpha.value("data").toObject().value("sfx").toDouble(), 85.001);
        // Beta had no stock, so its buy price is simply the new line's 40; the weighted average
        // has nothing to mix in.
        const QJsonObject beta = itemRow("beta");
        QCOMPARE(beta.value("htl").toDouble(), 2.5); // a decimal quantity keeps its decimals
        QCOMPARE(beta.value("data").toObject().value("sfx").toDouble(), 40.0);

        // No acmepharma row exists before the call, so the procedure creates it with the name sent
        // in p_company_name.
        const QJsonObject supplier = company("acmepharma");
        QCOMPARE(supplier.value("cname").toString(), QString("Acme Pharma"));
        // The due is p_due as sent (300). The bought figure is the lines' net pay of 1000.01, not
        // the typed invoice total of 1000.
        QCOMPARE(supplier.value("due").toDouble(), 300.0);
        QCOMPARE(supplier.value("bby").toDouble(), 1000.01);
        QCOMPARE(supplier.value("bmp").toDouble(), 1350.0); // 10 x 120 + 2.5 x 60
        QVERIFY(!supplier.value("updated_at").toString().isEmpty());

        // Product purchases, their count, the adjustment and its count, in every period.
        const QList<double> grew { 1000, 1, 25, 1 };
        // The counter columns are listed in the same order as the values in grew, so index i pairs
        // each column with its expected growth: chartb cnth grows by the invoice total,
        // chart_countb cntd by one purchase, chartc cntf by the adjustment and chart_countb cntc
        // by one adjustment.
        const auto columns = counterColumns();
        for (const auto& [table, period] : periods()) {
            for (int i = 0; i < columns.size(); ++i) {
                const auto& [chart, column] = columns.at(i);
                QCOMPARE(counter(table, chart, period).value(column).toDouble()
                             - before.value(QString(table) + chart + column),
                         grew.at(i));
            }
        }

        // A repeat whose answer was lost is answered as done and changes nothing.
        QCOMPARE(QCoro::waitFor(m_client->rpc("apply_stock_action2", args)).toObject().value("status").toString(),
                 QString("already_applied"));
        // The stock, the due and the daily purchase count all hold the first call's figures. A
        // count of 2 here would mean the repeat was applied.
        QCOMPARE(itemRow("alpha").value("htl").toDouble(), 20.0);
        QCOMPARE(company("acmepharma").value("due").toDouble(), 300.0);
        QCOMPARE(counter("daily_other_record", "chart_countb", "2019-03-04").value("cntd").toDouble(), 1.0);
    }

    // Every figure is added to the supplier's existing row. Alpha 1 at buy 80 gives a net pay of
    // 80 and, with nothing paid, a due of 80: due 50 + 80 = 130, bought 10 + 80 = 90, MRP value 20
    // + 1 x 100 = 120.
    void anExistingSupplierGrows()
    {
        m_backend->insertRow("cli_company",
                             { { "won_uid", m_shop.uid },
                               { "comid", "acmepharma" },
                               { "cname", "Acme Pharma" },
                               { "due", 50 },
                               { "bby", 10 },
                               { "bmp", 20 } });
        QCOMPARE(call(purchase({ item("alpha", 1, 100, 80) })), QString());
        const QJsonObject supplier = company("acmepharma");
        QCOMPARE(supplier.value("due").toDouble(), 130.0);
        QCOMPARE(supplier.value("bby").toDouble(), 90.0);
        QCOMPARE(supplier.value("bmp").toDouble(), 120.0);
    }

    // A return line carries a negative quantity. Alpha -2.5 at 80 is worth 200. With 187.5
    // received, money() leaves a due of 12.5 and sends it as -12.5.
    void returnTakesStockAndSupplierFiguresBack()
    {
        m_backend->insertRow("cli_company",
                             { { "won_uid", m_shop.uid },
                               { "comid", "acmepharma" },
                               { "cname", "Acme Pharma" },
                               { "due", 100 },
                               { "bby", 500 },
                               { "bmp", 900 } });
        // Goods worth 200 sent back; 187.5 received, the rest taken off what the shop owes.
        QJsonObject args = money(purchaseReturn({ item("alpha", -2.5, 100, 80) }), 200, 0, 187.5);
        // The key is checked the same way for returns as for purchases; the repeat at the end
        // depends on it.
        args.insert("p_idempotency_key", "purchase_return:R1:stock");
        // Both return counters are read first, so only what this call adds is checked.
        const QJsonObject countsBefore = counter("total_other_record", "chart_countb", "total");
        const QJsonObject chartcBefore = counter("total_other_record", "chartc", "total");
        QCOMPARE(call(args), QString());

        const QJsonObject alpha = itemRow("alpha");
        // Stock 10 - 2.5.
        QCOMPARE(alpha.value("htl").toDouble(), 7.5);
        // The prices stay as they were.
        QCOMPARE(alpha.value("data").toObject().value("dpr").toDouble(), 100.0);
        QCOMPARE(alpha.value("data").toObject().value("sfx").toDouble(), 80.0);
        // Every supplier figure is taken back: the due 100 - 12.5, and the bought value 500 - 200,
        // the lines' worth.
        const QJsonObject supplier = company("acmepharma");
        QCOMPARE(supplier.value("due").toDouble(), 87.5);
        QCOMPARE(supplier.value("bby").toDouble(), 300.0);
        QCOMPARE(supplier.value("bmp").toDouble(), 650.0); // 900 - 2.5 x 100
        // A return adds its 200 to chartc cnth and one to chart_countb cnte, and leaves cntd, the
        // purchase count, unchanged.
        QCOMPARE(counter("total_other_record", "chartc", "total").value("cnth").toDouble()
                     - chartcBefore.value("cnth").toDouble(),
                 200.0);
        QCOMPARE(counter("total_other_record", "chart_countb", "total").value("cnte").toDouble()
                     - countsBefore.value("cnte").toDouble(),
                 1.0);
        QCOMPARE(counter("total_other_record", "chart_countb", "total").value("cntd").toDouble(),
                 countsBefore.value("cntd").toDouble()); // not counted as a purchase

        // A repeat is answered as done and changes nothing.
        QCOMPARE(QCoro::waitFor(m_client->rpc("apply_stock_action2", args)).toObject().value("status").toString(),
                 QString("already_applied"));
        // The repeat leaves stock and due at the first call's figures.
        QCOMPARE(itemRow("alpha").value("htl").toDouble(), 7.5);
        QCOMPARE(company("acmepharma").value("due").toDouble(), 87.5);
    }

    // Each row pairs arguments with a piece of the error text expected back. The owner uid is put
    // in by the test function itself, except for the row that sends another owner on purpose.
    void refusalsChangeNothing_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("error");
        QJsonObject wrongOwner = purchase({ item("alpha", 1, 100, 80) });
        wrongOwner.insert("p_owner_uid", "someone-else");
        QTest::newRow("another owner") << wrongOwner << "not the signed-in account";
        // The first line is valid; the whole call must still be refused because of the second
        // line.
        QTest::newRow("unknown second item")
            << purchase({ item("alpha", 5, 100, 80), item("nosuchitem", 1, 10, 5) }) << "Item not found: nosuchitem";
        // Returning 11 from a stock of 10 would leave -1.
        QTest::newRow("stock below 0") << purchaseReturn({ item("alpha", -11, 100, 80) }) << "below 0";
        // Alpha could give 1 back, but beta holds 0, so the call is refused whole.
        QTest::newRow("return: second line below 0")
            << purchaseReturn({ item("alpha", -1, 100, 80), item("beta", -1, 50, 0) }) << "below 0";
        QTest::newRow("return: positive quantity")
            << purchaseReturn({ item("alpha", 1, 100, 80) }) << "must be below 0";
        // A negative quantity paired with an unlisted reason is refused over the reason.
        QJsonObject unknownReason = purchase({ item("alpha", -1, 100, 80) });
        unknownReason.insert("p_reason", "Stock Take");
        QTest::newRow("unknown reason") << unknownReason << "p_reason must be";
        QJsonObject badNumber = purchase({ item("alpha", 1, 100, 80) });
        badNumber.insert("p_due", "lots");
        QTest::newRow("not a number") << badNumber << "p_due must be a number";

        // Hostile figures: each would move stock, prices, the supplier's due or the counters by what it says.
        QTest::newRow("empty list") << purchase({}) << "p_items is empty";
        QTest::newRow("negative quantity")
            << purchase({ item("alpha", -5, 100, 80) }) << "dqty of alpha must be above 0";
        QTest::newRow("no quantity") << purchase({ item("alpha", 0, 100, 80) }) << "must be above 0";
        // 0.0004 is below a thousandth, so once rounded it counts as 0 and is refused like a
        // quantity of 0.
        QTest::newRow("quantity that rounds to 0") << purchase({ item("alpha", 0.0004, 100, 80) }) << "must be above 0";
        QTest::newRow("quantity 1e300") << purchase({ item("alpha", 1e300, 100, 80) }) << "overflow";
        // 1e10 stays finite but is refused as an overflow of the item's bound, like 1e300.
        QTest::newRow("stock past an item's bound") << purchase({ item("alpha", 1e10, 100, 80) }) << "overflow";
        QTest::newRow("negative buy price")
            << purchase({ item("alpha", 1, 100, -44) }) << "dbuy1 must be a number not below 0";
        QTest::newRow("negative MRP") << purchase({ item("alpha", 1, -100, 80) })
                                      << "dmrp must be a number not below 0";
        QTest::newRow("no MRP") << purchase({ item("alpha", 1, 0, 80) }) << "dmrp of alpha must be above 0";
        QTest::newRow("MRP past an item's bound") << purchase({ item("alpha", 1, 1e9, 80) }) << "overflow";
        QTest::newRow("bad second line") << purchase({ item("alpha", 1, 100, 80), item("beta", -1, 50, 40) })
                                         << "dqty of beta must be above 0";
        // For each of the five money fields, two rows are added: one with that field at -100000
        // and one at 1e300. Every other field keeps the valid figures from purchase().
        for (const char* money : { "p_net_pay", "p_paid_amount", "p_paid_given", "p_due", "p_adjust" }) {
            QJsonObject negative = purchase({ item("alpha", 1, 100, 80) });
            negative.insert(money, -100000);
            QTest::newRow(qPrintable(QStringLiteral("negative %1").arg(QLatin1String(money))))
                << negative << QStringLiteral("%1 must be a number not below 0").arg(QLatin1String(money));
            QJsonObject huge = purchase({ item("alpha", 1, 100, 80) });
            huge.insert(money, 1e300);
            QTest::newRow(qPrintable(QStringLiteral("%1 of 1e300").arg(QLatin1String(money)))) << huge << "overflow";
        }
        // On a return the due is sent as zero or negative, so a positive due is refused.
        QTest::newRow("return: due above 0")
            << with(purchaseReturn({ item("alpha", -1, 100, 80) }), "p_due", 50) << "p_due must not be above 0";
        QTest::newRow("return: quantity that rounds to 0")
            << purchaseReturn({ item("alpha", -0.0004, 100, 80) }) << "must be below 0";
        QTest::newRow("return: empty list") << purchaseReturn({}) << "p_items is empty";
        QTest::newRow("return: negative buy price")
            << purchaseReturn({ item("alpha", -1, 100, -80) }) << "dbuy1 must be a number not below 0";

        // Money figures that do not follow from the lines (5 units at 80: bought at 400).
        const QJsonObject five = purchase({ item("alpha", 5, 100, 80) });
        const QJsonObject fiveBack = purchaseReturn({ item("alpha", -5, 100, 80) });
        // The error text gives the figure to three decimals (400.010).
        QTest::newRow("net pay not the lines'") << with(five, "p_net_pay", 400.01) << "p_net_pay 400.010";
        QTest::newRow("invoice total above the lines'") << money(five, 400.01, 0, 0) << "p_paid_amount";
        QTest::newRow("adjustment above the invoice total") << money(five, 300, 300.01, 0) << "p_adjust";
        QTest::newRow("paid above what the adjustment leaves") << money(five, 300, 100, 200.01) << "p_paid_given";
        QTest::newRow("due above the rest") << with(money(five, 300, 100, 150), "p_due", 50.01) << "p_due 50.010";
        QTest::newRow("due below the rest") << with(money(five, 300, 100, 150), "p_due", 49.99) << "p_due 49.990";
        QTest::newRow("return: invoice total above the lines'") << money(fiveBack, 400.01, 0, 0) << "p_paid_amount";
        QTest::newRow("return: paid above the invoice total") << money(fiveBack, 300, 0, 300.01) << "p_paid_given";
        // The return's rest is 300 and is sent as -300. Sending -300.01 goes past it, and the
        // error quotes the size without its sign.
        QTest::newRow("return: due past the rest")
            << with(money(fiveBack, 300, 0, 0), "p_due", -300.01) << "p_due 300.010";
    }
    // A refusal must leave nothing behind: no stock or price change on alpha, no supplier row,
    // unchanged total purchase counters and no rowChanged signal. Together these show that a line
    // that failed late did not leave earlier lines applied.
    void refusalsChangeNothing()
    {
        QFETCH(QJsonObject, args);
        QFETCH(QString, error);
        // The data rows are made before the shop exists: the signed-in account goes in now.
        if (args.value("p_owner_uid").toString() != "someone-else")
            args.insert("p_owner_uid", m_shop.uid);
        const QJsonObject countersBefore = counter("total_other_record", "chartb", "total");
        // The spy is attached after init's inserts and just before the call, so it only sees rows
        // this call changes.
        QSignalSpy events(m_backend, &LocalBackend::rowChanged);
        const QString answer = call(args);
        QVERIFY2(answer.contains(error), qPrintable(answer));
        QCOMPARE(itemRow("alpha").value("htl").toDouble(), 10.0);
        QCOMPARE(itemRow("alpha").value("data").toObject().value("dpr").toDouble(), 100.0);
        QCOMPARE(itemRow("alpha").value("data").toObject().value("sfx").toDouble(), 80.0);
        // The demo shop has no acmepharma supplier, so any row here could only come from the
        // refused call.
        QVERIFY(company("acmepharma").isEmpty());
        QCOMPARE(counter("total_other_record", "chartb", "total"), countersBefore);
        QCOMPARE(events.size(), 0);
    }

    // Alpha 4 and alpha2 1.5 leave stocks of 10 - 4 = 6 and 2 - 1.5 = 0.5. The counted value is 4
    // x 80 + 1.5 x 5 = 327.5, taken from each item's own buy price.
    void transferTakesStockOffAndCountsIt()
    {
        QJsonObject args = transfer({ transferLine("alpha", 4, 320, 400), transferLine("alpha2", 1.5, 7.5, 9) });
        // Transfers only get a date when a test sets it; p_today decides which daily, monthly and
        // yearly counter rows grow.
        args.insert("p_today", "2019-03-04");
        // Alpha2 only needs to exist when the call is made; the args name it by id alone.
        addItem("alpha2", 2, 6, 5);
        args.insert("p_idempotency_key", "transfer:T1:stock");
        QHash<QString, QJsonObject> before;
        for (const auto& [table, period] : periods())
            before.insert(table, counter(table, "product", period));
        QCOMPARE(transferCall(args), QString());
        QCOMPARE(itemRow("alpha").value("htl").toDouble(), 6.0);
        QCOMPARE(itemRow("alpha2").value("htl").toDouble(), 0.5);
        // A transfer leaves the prices as they were.
        QCOMPARE(itemRow("alpha").value("data").toObject().value("sfx").toDouble(), 80.0);
        for (const auto& [table, period] : periods()) {
            const QJsonObject now = counter(table, "product", period);
            // Product counters: cntb grows by the transferred value and cntc by one transfer, in
            // every period.
            QCOMPARE(now.value("cntb").toDouble() - before.value(table).value("cntb").toDouble(), 327.5);
            QCOMPARE(now.value("cntc").toDouble() - before.value(table).value("cntc").toDouble(), 1.0);
        }

        // A repeat (its answer lost) is answered as done: the stock is deducted once.
        QCOMPARE(QCoro::waitFor(m_client->rpc("apply_transfer_stock", args)).toObject().value("status").toString(),
                 QString("already_applied"));
        QCOMPARE(itemRow("alpha").value("htl").toDouble(), 6.0);
        // The same key sent to another procedure is refused, not answered as done.
        QJsonObject ret = purchaseReturn({ item("alpha", -1, 100, 80) });
        ret.insert("p_idempotency_key", "transfer:T1:stock");
        // Idempotency keys are bound to the procedure that first used them. Reusing one here is an
        // error, and neither the stock nor the transfer count moves.
        QVERIFY(call(ret).contains("belongs to apply_transfer_stock"));
        QCOMPARE(itemRow("alpha").value("htl").toDouble(), 6.0);
        QCOMPARE(counter("total_other_record", "product", "total").value("cntc").toDouble()
                     - before.value("total_other_record").value("cntc").toDouble(),
                 1.0);
    }

    // The lines claim 9e11, but the counter grows by 2.5 x 80 = 200, so inflated line values
    // cannot inflate the dashboards.
    void aTransferIsWorthTheItemsOwnBuyPrice()
    {
        // Whatever the lines say they are worth, the transfer counts quantity x the item's buy price (80).
        QJsonObject args = transfer({ transferLine("alpha", 2.5, 900000000000.0, 900000000000.0) });
        args.insert("p_today", "2019-03-04");
        const double before = counter("total_other_record", "product", "total").value("cntb").toDouble();
        QCOMPARE(transferCall(args), QString());
        QCOMPARE(counter("total_other_record", "product", "total").value("cntb").toDouble() - before, 200.0);
        QCOMPARE(itemRow("alpha").value("htl").toDouble(), 7.5);
    }

    // The owner column is empty for rows that keep the signed-in shop's uid. transferFor replaces
    // the destination sent by transfer().
    void transferRefusalsChangeNothing_data()
    {
        QTest::addColumn<QJsonArray>("items");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("transferFor");
        QTest::addColumn<QString>("error");
        const QJsonArray good { transferLine("alpha", 1, 80, 100) };
        QTest::newRow("another owner") << good << "someone-else"
                                       << "Branch-2"
                                       << "not the signed-in account";
        // A destination of spaces counts as no destination.
        QTest::newRow("no destination") << good << ""
                                        << "  "
                                        << "p_transfer_for is required";
        QTest::newRow("unknown second item")
            << QJsonArray { transferLine("alpha", 1, 80, 100), transferLine("nosuchitem", 1, 1, 1) } << ""
            << "Branch-2"
            << "Item not found: nosuchitem";
        // Alpha has enough stock for 3, but beta holds 0 and cannot give 0.5, so the whole
        // transfer is refused.
        QTest::newRow("short stock") << QJsonArray { transferLine("alpha", 3, 240, 300),
                                                     transferLine("beta", 0.5, 0, 25) }
                                     << ""
                                     << "Branch-2"
                                     << "below 0";
        QTest::newRow("no quantity") << QJsonArray { transferLine("alpha", 0, 0, 0) } << ""
                                     << "Branch-2"
                                     << "must be above 0";
        // 1e-300 is positive but below the thousandth that quantities are counted in.
        QTest::newRow("quantity below a thousandth") << QJsonArray { transferLine("alpha", 1e-300, 0, 0) } << ""
                                                     << "Branch-2"
                                                     << "must be above 0";
        QJsonObject text = transferLine("alpha", 1, 80, 100);
        text.insert("qty", "one");
        QTest::newRow("not a number") << QJsonArray { text } << ""
                                      << "Branch-2"
                                      << "qty must be a number";
        QTest::newRow("empty") << QJsonArray {} << ""
                               << "Branch-2"
                               << "p_items is empty";
        QTest::newRow("negative buy value") << QJsonArray { transferLine("alpha", 1, -80, 100) } << ""
                                            << "Branch-2"
                                            << "tbuy must be a number not below 0";
        QTest::newRow("negative MRP value") << QJsonArray { transferLine("alpha", 1, 80, -100) } << ""
                                            << "Branch-2"
                                            << "tmrp must be a number not below 0";
        QTest::newRow("buy value 1e300") << QJsonArray { transferLine("alpha", 1, 1e300, 100) } << ""
                                         << "Branch-2"
                                         << "overflow";
        QTest::newRow("quantity 1e300") << QJsonArray { transferLine("alpha", 1e300, 80, 100) } << ""
                                        << "Branch-2"
                                        << "overflow";
    }
    void transferRefusalsChangeNothing()
    {
        QFETCH(QJsonArray, items);
        QFETCH(QString, owner);
        QFETCH(QString, transferFor);
        QFETCH(QString, error);
        // transfer({}) supplies the owner and destination; the row's items and destination then
        // replace them.
        QJsonObject args = transfer({});
        args.insert("p_items", items);
        args.insert("p_transfer_for", transferFor);
        if (!owner.isEmpty())
            args.insert("p_owner_uid", owner);
        const QJsonObject countersBefore = counter("total_other_record", "product", "total");
        QSignalSpy events(m_backend, &LocalBackend::rowChanged);
        const QString answer = transferCall(args);
        QVERIFY2(answer.contains(error), qPrintable(answer));
        // Beta's stock is checked too, so the short-stock row shows that alpha's earlier line was
        // not applied either.
        QCOMPARE(itemRow("alpha").value("htl").toDouble(), 10.0);
        QCOMPARE(itemRow("beta").value("htl").toDouble(), 0.0);
        QCOMPARE(counter("total_other_record", "product", "total"), countersBefore);
        QCOMPARE(events.size(), 0);
    }

    // Two fixtures of their own, one demo shop with its past and one without, are compared so the
    // seeded return amounts can be checked as differences. The m_fx shop from init is not used
    // here.
    void theLivedInShopHasPastPurchaseReturns()
    {
        // Against the same shop seeded without its past: the returns took stock, due and MRP value back.
        ClientBackendFixture plainFx(ClientBackendFixture::Start::DemoShop);
        ClientBackendFixture livedFx(ClientBackendFixture::Start::LivedInDemoShop);
        QVERIFY(plainFx.started && livedFx.started);
        LocalBackend& plain = *plainFx.server;
        LocalBackend& lived = *livedFx.server;
        const QString plainUid = plain.seedDemo().uid;
        const QString uid = lived.seedDemo().uid;
        const auto row = [](LocalBackend& b, const char* table, const QJsonObject& match) {
            const QJsonArray rows = b.rows(QString::fromLatin1(table), match);
            return rows.isEmpty() ? QJsonObject() : rows.first().toObject();
        };
        // -1 marks an item that was not found, and the comparisons below fail then: -1 against -1
        // - 6, for example.
        const auto stock = [&](LocalBackend& b, const QString& owner, const char* name) {
            for (const QJsonValue& v : b.rows("all_client_data", { { "owner_uid", owner } }))
                if (v.toObject().value("data").toObject().value("ans").toString() == QLatin1String(name))
                    return v.toObject().value("htl").toDouble();
            return -1.0;
        };
        QCOMPARE(stock(lived, uid, "Zimax"), stock(plain, plainUid, "Zimax") - 6);
        QCOMPARE(stock(lived, uid, "Montene"), stock(plain, plainUid, "Montene") - 2);
        const QJsonObject beximco
            = row(lived, "cli_company", { { "won_uid", uid }, { "comid", "beximcopharmaceuticalsltd" } });
        const QJsonObject beximcoBefore
            = row(plain, "cli_company", { { "won_uid", plainUid }, { "comid", "beximcopharmaceuticalsltd" } });
        // Beximco's due goes down by 27.2 and its MRP value by 32. Square's due does not move.
        QCOMPARE(beximco.value("due").toDouble(), beximcoBefore.value("due").toDouble() - 27.2);
        QCOMPARE(beximco.value("bmp").toDouble(), beximcoBefore.value("bmp").toDouble() - 32);
        const QJsonObject square
            = row(lived, "cli_company", { { "won_uid", uid }, { "comid", "squarepharmaceuticalsplc" } });
        QCOMPARE(square.value("due").toDouble(),
                 row(plain, "cli_company", { { "won_uid", plainUid }, { "comid", "squarepharmaceuticalsplc" } })
                     .value("due")
                     .toDouble());
        // The opening put 15,000 in the bank and the refund came in by bank; the demo's other costs paid 2,350
        // (electricity) and 10,000 (rent) out by bank.
        QCOMPARE(row(lived, "client_payment_method", { { "uid", uid }, { "method_key", "bank" } })
                     .value("amount")
                     .toDouble(),
                 15000.0 + 204 - 2350 - 10000);
        // Absolute figures, not differences: 2 returns counted, and the chartc cnth total of
        // 231.2.
        QCOMPARE(row(lived, "total_other_record", { { "owner_uid", uid }, { "chart", "chart_countb" } })
                     .value("cnte")
                     .toDouble(),
                 2.0);
        QCOMPARE(
            row(lived, "total_other_record", { { "owner_uid", uid }, { "chart", "chartc" } }).value("cnth").toDouble(),
            231.2);
        // Return invoices are recognised by their item_name prefix. The ids are sorted so the
        // comparison does not depend on row order.
        QStringList returned;
        for (const QJsonValue& v : lived.rows("cli_invoice", { { "won_uid", uid } }))
            if (v.toObject().value("item_name").toString().startsWith("Purchase Return\n\n"))
                returned << v.toObject().value("inv_id").toString();
        returned.sort();
        QCOMPARE(returned, (QStringList { "BX-R-0057", "SQ-R-0118" }));
    }

    // The demo invoices are dated relative to the current day, so the daily row is looked up under
    // today's date, not a fixed one.
    void theDemoShopsPurchasesCountAsPurchases()
    {
        // The demo's eight saved invoices went in as the purchase page saves them: the dashboards' purchase
        // counters hold their totals on their days, and the stock and supplier figures are what they brought.
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        QCOMPARE(counter("total_other_record", "chartb", "total").value("cnth").toDouble(), 12755.0);
        QCOMPARE(counter("total_other_record", "chart_countb", "total").value("cntd").toDouble(), 8.0);
        // Two invoices of today: 2,550 + 330.
        QCOMPARE(counter("daily_other_record", "chartb", today).value("cnth").toDouble(), 2880.0);
        QCOMPARE(counter("daily_other_record", "chart_countb", today).value("cntd").toDouble(), 2.0);
        // BX-55810 was adjusted by 50.
        QCOMPARE(counter("total_other_record", "chartc", "total").value("cntf").toDouble(), 50.0);
        // chart_countb cntc grows by one per adjusted purchase, so the one adjusted demo invoice
        // gives 1.
        QCOMPARE(counter("total_other_record", "chart_countb", "total").value("cntc").toDouble(), 1.0);
        const auto stockOf = [this](const char* name) {
            for (const QJsonValue& v : m_backend->rows("all_client_data", { { "owner_uid", m_shop.uid } }))
                if (v.toObject().value("data").toObject().value("ans").toString() == QLatin1String(name))
                    return v.toObject();
            return QJsonObject();
        };
        // The seeded stock is what the shop holds after its purchases, at the prices they came in at.
        const QJsonObject ace = stockOf("Ace");
        // Ace holds 600, with buy price 0.95 and MRP 1.2.
        QCOMPARE(ace.value("htl").toDouble(), 600.0);
        QCOMPARE(ace.value("data").toObject().value("sfx").toDouble(), 0.95);
        QCOMPARE(ace.value("data").toObject().value("dpr").toDouble(), 1.2);
        QCOMPARE(stockOf("Deslor").value("htl").toDouble(), 75.0);
        // Square: lines bought at 3,050 + 1,520 + 1,700 + 2,730 (its last invoice came to 2,550 of them), 20 + 550
        // still owed, MRP value of the lines bought.
        const QJsonObject square = company("squarepharmaceuticalsplc");
        // 3,050 + 1,520 + 1,700 + 2,730 = 9,000 bought, and 20 + 550 = 570 still owed.
        QCOMPARE(square.value("bby").toDouble(), 9000.0);
        QCOMPARE(square.value("due").toDouble(), 570.0);
        QCOMPARE(square.value("bmp").toDouble(),
                 300 * 6 + 1600 * 1.2 + 200 * 9 + 50 * 40 + 300 * 5 + 1000 * 1.5 + 75 * 4.0);
    }

    void aPagePurchaseLandsOnTheDemoSupplier()
    {
        // The demo's suppliers carry the names their items carry, under the purchase page's key of that name; each
        // of its invoices names one of them.
        const QJsonArray suppliers = m_backend->rows("cli_company", { { "won_uid", m_shop.uid } });
        // Each supplier's comid must be its cname passed through normalizeCompany, and every demo
        // invoice's cname must lead back, through the same rule, to a supplier of exactly that
        // name.
        QCOMPARE(suppliers.size(), 3);
        QHash<QString, QString> nameOf;
        for (const QJsonValue& v : suppliers) {
            const QJsonObject s = v.toObject();
            QCOMPARE(s.value("comid").toString(), PurchaseLines::normalizeCompany(s.value("cname").toString()));
            nameOf.insert(s.value("comid").toString(), s.value("cname").toString());
        }
        for (const QJsonValue& v : m_backend->rows("cli_invoice", { { "won_uid", m_shop.uid } })) {
            const QString cname = v.toObject().value("cname").toString();
            QCOMPARE(nameOf.value(PurchaseLines::normalizeCompany(cname)), cname);
        }

        // A purchase of Napa as the page makes it: the supplier is the item's company, keyed by the page's rule.
        QJsonObject napa;
        for (const QJsonValue& v : m_backend->rows("all_client_data", { { "owner_uid", m_shop.uid } }))
            if (v.toObject().value("data").toObject().value("ans").toString() == QLatin1String("Napa"))
                napa = v.toObject();
        // The item's company name is trimmed and then normalised, as the page would do, to find
        // the supplier key.
        const QString company = napa.value("data").toObject().value("bbg").toString().trimmed();
        const QString comid = PurchaseLines::normalizeCompany(company);
        const double dueBefore = this->company(comid).value("due").toDouble();
        // 100 Napa at buy price 0.95 gives a net pay, and a due, of 95.
        QJsonObject args = purchase({ item(napa.value("item_id").toString(), 100, 1.2, 0.95) });
        args.insert("p_comid", comid);
        args.insert("p_company_name", company);
        QCOMPARE(call(args), QString());
        // The supplier count stays 3, so the purchase reached the existing demo supplier and did
        // not create a new one.
        QCOMPARE(m_backend->rows("cli_company", { { "won_uid", m_shop.uid } }).size(), 3);
        QCOMPARE(this->company(comid).value("due").toDouble(), dueBefore + 95);
    }

    void aReturnNeverTakesTheSuppliersDueBelowZero()
    {
        // The shop owes 100; goods worth 160 go back and nothing is received: it owes nothing, and no less.
        m_backend->insertRow(
            "cli_company",
            { { "won_uid", m_shop.uid }, { "comid", "acmepharma" }, { "cname", "Acme Pharma" }, { "due", 100 } });
        // Two alpha at 80 is 160 back, more than the 100 owed. The due stops at 0.
        QCOMPARE(call(purchaseReturn({ item("alpha", -2, 100, 80) })), QString());
        QCOMPARE(company("acmepharma").value("due").toDouble(), 0.0);
        // A supplier the shop never bought from is owed nothing either.
        QJsonObject other = purchaseReturn({ item("alpha", -1, 100, 80) });
        // The same return to a supplier with no row. company() would also read a due of 0 for a
        // missing row.
        other.insert("p_comid", "othersupplier");
        QCOMPARE(call(other), QString());
        QCOMPARE(company("othersupplier").value("due").toDouble(), 0.0);
    }

    // What the purchase and return pages send, worked out by their own line arithmetic and money block, is taken,
    // and the supplier's due moves by the Due they showed.
    void thePagesFiguresAreTaken_data()
    {
        // Each row sets the page's inputs: the lines, the three typed figures and whether the last
        // edit should refill the other figures.
        QTest::addColumn<bool>("isReturn");
        QTest::addColumn<QJsonArray>("lines"); // [qty, MRP, total buy] each, newest first
        // Total Buy Price as typed (the lines give it in total-buy mode), Adjust Amount, Paid Amount.
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<bool>("refill"); // the last edit was of Total Buy Price or Adjust Amount
        const auto line = [](double qty, double mrp, double totalBuy) { return QJsonArray { qty, mrp, totalBuy }; };
        QTest::newRow("invoice spread over the lines as a discount")
            << false << QJsonArray { line(3, 10, 0) } << QStringList { "27", "0", "" } << true;
        QTest::newRow("adjusted and paid in part")
            << false << QJsonArray { line(3, 10, 0), line(2, 20, 0) } << QStringList { "60", "5", "40" } << false;
        QTest::newRow("exact line totals paid in part")
            << false << QJsonArray { line(3, 12, 33.3333) } << QStringList { "", "0", "30" } << false;
        QTest::newRow("a three-decimal total refilled to two")
            << false << QJsonArray { line(4, 30, 100.004) } << QStringList { "", "0", "" } << true;
        QTest::newRow("free goods at buy price 0")
            << false << QJsonArray { line(5, 10, 0) } << QStringList { "0", "0", "0" } << false;
        QTest::newRow("a quantity with decimals")
            << false << QJsonArray { line(2.5555, 10, 0) } << QStringList { "20", "0", "" } << true;
        QTest::newRow("adjustment held to the total")
            << false << QJsonArray { line(3, 10, 0) } << QStringList { "27", "30", "" } << true;
        QTest::newRow("return received in part")
            << true << QJsonArray { line(3, 10, 0), line(2, 20, 0) } << QStringList { "60", "2", "20.5" } << false;
        QTest::newRow("return set against the due")
            << true << QJsonArray { line(2, 10, 19.5) } << QStringList { "", "0", "0" } << false;
    }
    // The first line is gamma and any further line is alpha. Gamma's stock of 100 covers the
    // return rows, and the due of 1000 keeps a return from hitting the clamp at 0, so the due's
    // movement shows in full.
    void thePagesFiguresAreTaken()
    {
        QFETCH(bool, isReturn);
        QFETCH(QJsonArray, lines);
        QFETCH(QStringList, typed);
        QFETCH(bool, refill);
        QString total = typed.at(0);
        const QString adjust = typed.at(1);
        const QString paid = typed.at(2);
        addItem("gamma", 100, 10, 8);
        m_backend->insertRow(
            "cli_company",
            { { "won_uid", m_shop.uid }, { "comid", "acmepharma" }, { "cname", "Acme Pharma" }, { "due", 1000 } });
        QList<StockListLine> list;
        for (int i = 0; i < lines.size(); ++i) {
            const QJsonArray figures = lines.at(i).toArray();
            StockListLine l;
            l.itemId = i == 0 ? "gamma" : "alpha";
            l.qty = figures.at(0).toDouble();
            l.qtyText = QString::number(l.qty);
            l.mrp = figures.at(1).toDouble();
            l.totalBuy = figures.at(2).toDouble();
            list << l;
        }
        // As the page: Total Buy Price from the lines in total-buy mode, else spread over them as a percent.
        if (PurchaseLines::fixedHasTotalBuyMode(list).value_or(false)) {
            total = Amounts::purchaseFigure(PurchaseLines::totalTbuy(list));
        } else if (const auto percent = PurchaseLines::percentText(PurchaseLines::totalMrp(list), total)) {
            for (StockListLine& l : list)
                l.percent = percent->toDouble();
        }
        // Balance may hand back a refilled paid or adjust figure; where it does not, the typed
        // text is sent.
        const PurchaseMoney::Balance b = PurchaseMoney::balance(total, adjust, paid, refill);
        const PurchaseMoneyTexts texts { "Acme Pharma", total, b.paid.value_or(paid), b.due, b.adjust.value_or(adjust),
                                         "INV-1" };
        const QJsonObject args
            = PurchaseSave::stockActionArgs(m_shop.uid, list, texts, PurchaseLines::netPay(list), QDate(2019, 3, 4),
                                            isReturn ? PurchaseSave::Flow::Return : PurchaseSave::Flow::Purchase);
        QCOMPARE(call(args), QString());
        // The supplier's due moves by exactly the due the page worked out: up for a purchase, down
        // for a return.
        QCOMPARE(company("acmepharma").value("due").toDouble(), 1000 + (isReturn ? -1 : 1) * b.due.toDouble());
    }

private:
    // Writes an item row straight into the backend. The name field ans is set to the id, so
    // lookups by name and by id both find it.
    void addItem(const QString& id, double stock, double mrp, double buy)
    {
        m_backend->insertRow(
            "all_client_data",
            { { "owner_uid", m_shop.uid },
              { "item_id", id },
              { "htl", stock },
              { "jfx", "" },
              { "data", QJsonObject { { "isr", id }, { "ans", id }, { "dpr", mrp }, { "sfx", buy } } } });
    }
    // A purchase line as the page sends it. Return lines use the same shape with a negative dqty.
    static QJsonObject item(const QString& id, double qty, double mrp, double buy)
    {
        return { { "item_id", id }, { "dqty", qty }, { "dmrp", mrp }, { "dbuy1", buy } };
    }
    /// A purchase of `items` as the page sends it, its invoice total what the lines are bought at, nothing paid.
    QJsonObject purchase(const QList<QJsonObject>& items) const
    {
        // Each line's value |qty x buy| is rounded up to thousandths. Taking off 1e-7 first keeps
        // an exact product from rising by a thousandth through float error: 10 x 90.001 stays
        // 900.01.
        QJsonArray list;
        double netPay = 0;
        for (const QJsonObject& i : items) {
            list.append(i);
            netPay
                += std::ceil(std::abs(i.value("dqty").toDouble() * i.value("dbuy1").toDouble()) * 1000 - 1e-7) / 1000;
        }
        const QJsonObject args {
            { "p_owner_uid", m_shop.uid }, { "p_comid", "acmepharma" }, { "p_company_name", "Acme Pharma" },
            { "p_items", list },           { "p_net_pay", netPay },     { "p_reason", "Purchase" },
            { "p_today", "2019-03-04" }
        };
        // The invoice total is set to the lines' net pay, with no adjustment and nothing paid, so
        // the due equals the net pay.
        return money(args, netPay, 0, 0);
    }
    QJsonObject purchaseReturn(const QList<QJsonObject>& items) const
    {
        // The reason is switched first so that money() sends the due negated. The invoice total is
        // the lines' value from an unchanged purchase().
        return money(with(purchase(items), "p_reason", "Purchase Return"),
                     purchase(items).value("p_paid_amount").toDouble(), 0, 0);
    }
    /// The money block of `args`: Total Buy Price `total`, Adjust Amount, Paid Amount `given`, and the Due they leave
    /// (sent negated on a return).
    static QJsonObject money(QJsonObject args, double total, double adjust, double given)
    {
        // The due never goes below 0. When the adjustment and payment exceed the total, 0 is sent
        // and the figures themselves carry the error.
        const double due = std::max(total - adjust - given, 0.0);
        args.insert("p_paid_amount", total);
        args.insert("p_adjust", adjust);
        args.insert("p_paid_given", given);
        args.insert("p_due", args.value("p_reason") == QLatin1String("Purchase Return") ? -due : due);
        return args;
    }
    // The four counter tables, each with the record_date that 2019-03-04 files under.
    static QList<QPair<const char*, QString>> periods()
    {
        return { { "daily_other_record", "2019-03-04" },
                 { "month_other_record", "2019-03" },
                 { "year_other_record", "2019" },
                 { "total_other_record", "total" } };
    }
    // chart_countb appears twice with different columns: one is the purchase count and the other
    // the adjustment count.
    static QList<QPair<const char*, const char*>> counterColumns()
    {
        return { { "chartb", "cnth" }, { "chart_countb", "cntd" }, { "chartc", "cntf" }, { "chart_countb", "cntc" } };
    }
    static QJsonObject transferLine(const QString& id, double qty, double buy, double mrp)
    {
        // tbuy and tmrp are the line's claimed values. The counters do not use them; they use the
        // item's own buy price.
        return {
            { "item_id", id }, { "comid", "0" }, { "name", id }, { "qty", qty }, { "tbuy", buy }, { "tmrp", mrp }
        };
    }
    QJsonObject transfer(const QList<QJsonObject>& items) const
    {
        QJsonArray list;
        for (const QJsonObject& i : items)
            list.append(i);
        // No p_today is set here; tests that check dated counters insert it.
        return { { "p_owner_uid", m_shop.uid }, { "p_transfer_for", "Branch-2" }, { "p_items", list } };
    }
    // Both helpers wait on the rpc and return its error text, empty when it succeeded.
    QString transferCall(const QJsonObject& args) { return taskError(m_client->rpc("apply_transfer_stock", args)); }
    QString call(const QJsonObject& args) { return taskError(m_client->rpc("apply_stock_action2", args)); }
    // Returns the first row matching the owner and id; it is only called for items the test added
    // or seeded.
    QJsonObject itemRow(const QString& id)
    {
        return m_backend->rows("all_client_data", { { "owner_uid", m_shop.uid }, { "item_id", id } })
            .first()
            .toObject();
    }
    // Returns an empty object when there is no row, so isEmpty() tests for absence and a missing
    // due reads as 0.
    QJsonObject company(const QString& comid)
    {
        const QJsonArray rows = m_backend->rows("cli_company", { { "won_uid", m_shop.uid }, { "comid", comid } });
        return rows.isEmpty() ? QJsonObject() : rows.first().toObject();
    }
    // Counter rows are matched on owner, chart and record_date; a missing row comes back empty and
    // its columns read as 0.
    QJsonObject counter(const char* table, const char* chart, const QString& period)
    {
        const QJsonArray rows = m_backend->rows(
            QString::fromLatin1(table), { { "owner_uid", m_shop.uid }, { "chart", chart }, { "record_date", period } });
        return rows.isEmpty() ? QJsonObject() : rows.first().toObject();
    }

    // Filled by startDemoShop in init and stopped through cleanup for each test function.
    std::unique_ptr<ClientBackendFixture> m_fx;
    LocalBackend* m_backend = nullptr;
    DemoShop m_shop;
    backend::SupabaseClient* m_client = nullptr;
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstPurchaseProcedures)
#include "tst_purchase_procedures.moc"
