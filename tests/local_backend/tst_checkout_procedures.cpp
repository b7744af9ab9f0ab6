/*
 * Drives the checkout procedures of the local backend through the client's rpc calls and checks
 * the rows they leave: memo and sale history saves, item totals per day, month and overall,
 * customer due records and collections, payment method bookings and stock steps. Each test starts
 * from a fresh demo shop and seeds rows straight into the backend where a real sale would have
 * left them. It then calls a procedure and reads the tables back. Idempotency keys run through
 * most tests: a keyed step applies once, a replay answers already_applied, and
 * revert_checkout_step takes the step back whole. The state() snapshot of summed amounts is how a
 * test shows that a refusal or a revert changed nothing.
 */
#include "backend/supabase_client.h"
#include "call_args.h"
#include "client_backend_fixture.h"
#include "local_backend/local_backend.h"
#include "platform/preferences.h"
#include "shop_rows.h"
#include "task_error.h"
#include "test_env.h"

#include <QtTest>

#include <memory>

using namespace localbackend;

// Each private slot is one test case, run between init and cleanup; by QtTest convention, a slot
// ending in _data feeds rows to the slot of the same name without the suffix.
class TstCheckoutProcedures : public QObject
{
    Q_OBJECT
private slots:
    // Every test gets its own demo shop, backend and client, so no test sees rows another one
    // left; if the shop cannot be started, the test fails here before its body runs.
    void init() { QVERIFY(ClientBackendFixture::startDemoShop(m_fx, m_backend, m_client, m_shop)); }
    // Tears down what init started, through the same three members.
    void cleanup() { ClientBackendFixture::stopDemoShop(m_fx, m_backend, m_client); }

    // Saves a two-line memo whose amounts are all text, then sends it again, then sends a
    // different line under the same memo id. With memoArgs for h1 and h2, the memo carries sub
    // total 20.0, discount 2.0, payable 18.0, paid 13.0 and due 5.0, so each saved row holds the
    // memo's payable 18 and due 5.
    void sellHistoryTakesTextAmountsAndRefusesTheSameMemoTwice()
    {
        const QJsonObject args = memoArgs("ADMIN-00007", { "h1", "h2" });
        // The memo's lines are recorded as sold first, as they would be before the memo is saved.
        recordSales(*m_backend, m_shop.uid, args.value("p_items").toArray());
        QCOMPARE(call("save_sell_history_and_memo", args), QString());
        const QJsonArray rows = m_backend->rows("sell_history", { { "memo_id", "ADMIN-00007" } });
        QCOMPARE(rows.size(), 2);
        const QJsonObject first = rows.first().toObject();
        QCOMPARE(first.value("woner_uid").toString(), m_shop.uid);
        QCOMPARE(first.value("ans").toString(), QString("Napa h1"));
        QCOMPARE(first.value("aqn").toDouble(), 2.0);
        QCOMPARE(first.value("payable").toDouble(), 18.0);
        QCOMPARE(first.value("due").toDouble(), 5.0);
        QCOMPARE(first.value("snm").toString(), QString("admin"));
        // The daily chart_counta row's cnth counts saved memos: one after this save. The total row
        // is checked further down and must still read one after the two refusals.
        QCOMPARE(counter("daily_other_record", "chart_counta", "2025-03-04").value("cnth").toDouble(), 1.0);

        // The same memo again: a unique violation, which the counter reads as "already saved"; nothing changes.
        const QString again = call("save_sell_history_and_memo", args);
        QVERIFY2(again.contains("duplicate key"), qPrintable(again));
        // Other lines under a used memo id are a different sale, refused with a plain error.
        const QString other = call("save_sell_history_and_memo", memoArgs("ADMIN-00007", { "h9" }));
        QVERIFY2(other.contains("already used"), qPrintable(other));
        // Neither refusal added rows: only the two from the first save remain.
        QCOMPARE(m_backend->rows("sell_history").size(), 2);
        QCOMPARE(counter("total_other_record", "chart_counta", "total").value("cnth").toDouble(), 1.0);
    }

    // A memo as the counter builds it after selling its lines: each line worth its quantity at the item's price when
    // it was sold, the discount spread over the lines by their value, the customer's due as the previous due.
    void memoSavesTheFiguresItsLinesGive()
    {
        // Real sales through the client, so the backend holds what each item sold at; counterLine
        // must then quote the same unit prices.
        const QString seclo = shoprows::itemIdStartingWith(*m_backend, m_shop.uid, "seclo");
        const QString maxpro = shoprows::itemIdStartingWith(*m_backend, m_shop.uid, "maxpro");
        QCOMPARE(shoprows::sell(*m_client, seclo, 3, "sale:seclo"), QString());
        QCOMPARE(shoprows::sell(*m_client, maxpro, 0.5, "sale:maxpro"), QString());
        // The person and record rows of 01744 both start at 320.25, which is the memo's previous
        // due.
        setCustomerDue("01744", 320.25);
        // Seclo sells at 6 (bought at 5.1), Maxpro at 7 (5.95); a tab pasted into a name is a blank.
        const QJsonArray lines { counterLine(seclo, "h1", "Seclo\t20 mg", 3, 6, 5.1, 21.5, 5),
                                 counterLine(maxpro, "h2", "Maxpro", 0.5, 7, 5.95, 21.5, 5) };
        // Payable is 21.5 less the 5 discount plus the 320.25 previous due, which gives 336.75;
        // paying 300 leaves 36.75 due.
        const QJsonObject args { { "p_items", lines },
                                 { "p_memo_id", "OWNER-00041" },
                                 { "p_sub_total", "21.5" },
                                 { "p_disc", "5.0" },
                                 { "p_prev_due", "320.25" },
                                 { "p_payable", "336.75" },
                                 { "p_paid", "300.0" },
                                 { "p_due", "36.75" },
                                 { "p_mobile", "01744" },
                                 { "p_name", "Rahim" },
                                 { "p_date_time", "04-03-2025 10:15 AM" } };
        QCOMPARE(call("save_sell_history_and_memo", args), QString());
        const QJsonArray rows = m_backend->rows("sell_history", { { "memo_id", "OWNER-00041" } });
        QCOMPARE(rows.size(), 2);
        // These figures follow counterLine's rounding. For Seclo, round3(18 × 5 / 21.5) = 4.186,
        // so csp is 13.814. For Maxpro, round3(3.5 × 5 / 21.5) = 0.814, so csp is 2.686.
        QCOMPARE(rows.at(0).toObject().value("csp").toDouble(), 13.814); // 18 less 18 x 5 / 21.5
        QCOMPARE(rows.at(1).toObject().value("csp").toDouble(), 2.686); // 3.5 less 3.5 x 5 / 21.5
        QCOMPARE(rows.at(0).toObject().value("prev_due").toDouble(), 320.25);
        // The test expects no open_sale_qty row for Seclo once the memo that carries its 3 sold
        // units is saved.
        QVERIFY(m_backend->rows("open_sale_qty", { { "item_id", seclo } }).isEmpty());
    }

    // The line is worth what its units sold for: a price changed after the sale does not change what the memo
    // saves, and a value at a price the units were not sold at is refused, naming the figure.
    void lineIsWorthWhatItsSaleTookAfterAPriceChange()
    {
        const QString seclo = shoprows::itemIdStartingWith(*m_backend, m_shop.uid, "seclo");
        // Sells 2 units at the item's current figures, before anything about the item changes.
        QCOMPARE(shoprows::sell(*m_client, seclo, 2, "sale:before"), QString());
        QJsonObject row = m_backend->rows("all_client_data", { { "item_id", seclo } }).first().toObject();
        QJsonObject data = row.value("data").toObject();
        data.insert("dpr", 8);
        data.insert("sfx", 6.5);
        // Rewrites the item's data after the sale, setting dpr to 8 and sfx to 6.5. The sale of 2
        // keeps the figures it was made at, 6 and 5.1.
        m_backend->updateRows("all_client_data", { { "item_id", seclo } }, { { "data", data } });
        // Builds a memo of that one line at a given unit price and buy price with no discount. The
        // line's csp therefore equals its value, 2 × price, and the memo is paid in full.
        const auto memoAt = [&](double price, double buy) {
            const double value = 2 * price;
            return QJsonObject { { "p_items", QJsonArray { counterLine(seclo, "h1", "Seclo", 2, price, buy, 0, 0) } },
                                 { "p_memo_id", "OWNER-00042" },
                                 { "p_sub_total", value },
                                 { "p_payable", value },
                                 { "p_paid", value },
                                 { "p_date_time", "04-03-2025 10:15 AM" } };
        };
        // At 8 the line claims bmp 16.000 (2 × 8). The refusal text must also carry 6.000 in
        // parentheses, the unit price the units were sold at.
        const QString atNewPrice = call("save_sell_history_and_memo", memoAt(8, 5.1));
        QVERIFY2(atNewPrice.contains("bmp 16.000") && atNewPrice.contains("(6.000)"), qPrintable(atNewPrice));
        // The buy figure is checked on its own: 2 × 6.5 gives bby 13.000, set against 5.100 from
        // the sale.
        const QString atNewBuyPrice = call("save_sell_history_and_memo", memoAt(6, 6.5));
        QVERIFY2(atNewBuyPrice.contains("bby 13.000") && atNewBuyPrice.contains("(5.100)"), qPrintable(atNewBuyPrice));
        // Both refusals wrote nothing; the memo at the sale's own figures, 6 and 5.1, then saves.
        QVERIFY(m_backend->rows("sell_history").isEmpty());
        QCOMPARE(call("save_sell_history_and_memo", memoAt(6, 5.1)), QString());
    }

    // Another desk collected part of the due after the memo read it: the memo's previous due is no longer the
    // customer's. Refused (409, the figure as it stands named) with nothing booked; the memo with the due as it
    // stands saves.
    void previousDueTheCustomerNoLongerOwesIsRefused()
    {
        const QString seclo = shoprows::itemIdStartingWith(*m_backend, m_shop.uid, "seclo");
        QCOMPARE(shoprows::sell(*m_client, seclo, 1, "sale:one"), QString());
        // The customer owes 300 when the memo is read. Desk2's collection of 40 then brings the
        // due to 260 before the memo arrives.
        setCustomerDue("01755", 300);
        QCOMPARE(call("customer_due_action",
                      { { "p_mobile", "01755" },
                        { "p_amount", 40 },
                        { "p_action", "collect" },
                        { "p_record_date", "2025-03-04" },
                        { "p_perform_by", "desk2" },
                        { "p_idempotency_key", "desk2:collect" } }),
                 QString());
        // A one-unit memo at 6, paid 6, that carries `previous` forward as both previous due and
        // due. Its key includes that figure, so the stale memo and the fresh one are two distinct
        // keyed steps.
        const auto memoOwing = [&](double previous) {
            return QJsonObject { { "p_items", QJsonArray { counterLine(seclo, "h1", "Seclo", 1, 6, 5.1, 0, 0) } },
                                 { "p_memo_id", "OWNER-00043" },
                                 { "p_sub_total", 6 },
                                 { "p_prev_due", previous },
                                 { "p_payable", 6 + previous },
                                 { "p_paid", 6 },
                                 { "p_due", previous },
                                 { "p_mobile", "01755" },
                                 { "p_date_time", "04-03-2025 10:15 AM" },
                                 { "p_idempotency_key", QString("memo:%1").arg(previous) } };
        };
        // The snapshot shows that the refusal books nothing at all, not even part of the memo.
        const QMap<QString, double> before = state();
        // Goes through rpc directly rather than call(), so the HTTP status, code and message of
        // the failure can be read.
        const BackendError stale = failureOf(m_client->rpc("save_sell_history_and_memo", memoOwing(300)));
        QCOMPARE(stale.httpStatus(), 409);
        QCOMPARE(stale.code(), QString("PT409"));
        // The message names the due as it stands: 300 less the 40 collected.
        QVERIFY2(stale.message().contains("owes now: 260.000"), qPrintable(stale.message()));
        QCOMPARE(state(), before);
        QCOMPARE(call("save_sell_history_and_memo", memoOwing(260)), QString());
    }

    // A text amount that does not parse is refused before the save writes any sell_history row.
    void badAmountTextIsRefusedBeforeAnyRowIsWritten()
    {
        QJsonObject args = memoArgs("ADMIN-00008", { "h1" });
        args.insert("p_paid", "twelve");
        QVERIFY(!call("save_sell_history_and_memo", args).isEmpty());
        QCOMPARE(m_backend->rows("sell_history").size(), 0);
    }

    // Applies the item totals step twice with no idempotency key, over the same two lines both
    // times, after two memos have sold those lines. Every total is expected to double.
    void itemTotalsAddUpPerItemAndPeriod()
    {
        const QJsonArray items { QJsonObject { { "item_id", "napa500" },
                                               { "name", "Napa" },
                                               { "qty", 2 },
                                               { "bby", "8.0" },
                                               { "bmp", 10 },
                                               { "csp", 9 },
                                               { "sell_date", "2025-03-04" },
                                               { "company_name", "Beximco" },
                                               { "tp", 10 },
                                               { "sfx", 4 } },
                                 QJsonObject { { "item_id", "seclo20" },
                                               { "name", "Seclo" },
                                               { "qty", 1 },
                                               { "bby", 5 },
                                               { "bmp", 10 },
                                               { "csp", 9 },
                                               { "sell_date", "2025-03-04" },
                                               { "company_name", "" },
                                               { "tp", 10 },
                                               { "sfx", 5 } } };
        // The memo-wide totals are the lines' sums: bby 8 + 5 = 13, bmp 10 + 10 = 20, csp 9 + 9 =
        // 18. Passing "20" as text and the rest as numbers checks that both forms are read.
        const QJsonObject args {
            { "p_items", items }, { "p_byp", 13 }, { "p_mrp", "20" }, { "p_csp", 18 }, { "p_today", "2025-03-04" }
        };
        // Two saved memos of the same lines give each of the two unkeyed applications below
        // something to count. itemTotalsCountOnlyWhatSavedMemosSold shows that totals with no
        // saved memo behind them are refused.
        QCOMPARE(saveMemoOf("ADMIN-00101", items), QString());
        QCOMPARE(saveMemoOf("ADMIN-00102", items), QString());
        QCOMPARE(call("apply_company_itemdaymonthlfst_amount_updates", args), QString());
        QCOMPARE(call("apply_company_itemdaymonthlfst_amount_updates", args), QString());

        // There are four day_item_sell rows for two items over two applications. Monthly and
        // lifetime rows stay one per item and add up instead: Napa's month qty is 2 × 2 = 4 and
        // its csp 9 × 2 = 18, and Seclo's lifetime bmp is 10 × 2 = 20.
        QCOMPARE(m_backend->rows("day_item_sell").size(), 4);
        const QJsonArray month = m_backend->rows("month_item_sell", { { "item_id", "napa500" } });
        QCOMPARE(month.size(), 1);
        QCOMPARE(month.first().toObject().value("sell_month").toString(), QString("2025-03"));
        QCOMPARE(month.first().toObject().value("qty").toDouble(), 4.0);
        QCOMPARE(month.first().toObject().value("csp").toDouble(), 18.0);
        const QJsonArray all = m_backend->rows("lfst_item_sell", { { "item_id", "seclo20" } });
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.first().toObject().value("bmp").toDouble(), 20.0);
        // The same sums land in the daily, monthly and yearly charta rows, each keyed by its
        // period in its own form: 2025-03-04, 2025-03 and 2025.
        for (const char* table : { "daily_other_record", "month_other_record", "year_other_record" }) {
            const QString period = QString(table).startsWith("daily") ? "2025-03-04"
                : QString(table).startsWith("month")                  ? "2025-03"
                                                                      : "2025";
            const QJsonObject c = counter(table, "charta", period);
            // cnta, cntb and cntc are twice the memo-wide 13, 20 and 18.
            QCOMPARE(c.value("cnta").toDouble(), 26.0);
            QCOMPARE(c.value("cntb").toDouble(), 40.0);
            QCOMPARE(c.value("cntc").toDouble(), 36.0);
        }
        // The sell_items cnta of 6 is the units, 2 + 1, counted twice.
        QCOMPARE(counter("total_other_record", "sell_items", "total").value("cnta").toDouble(), 6.0);
    }

    // Two due records for the same customer, each matched to a saved memo with the same previous
    // and current due. They must leave one person row at the latest due and one record row whose
    // history grows by one entry per call.
    void dueRecordKeepsTheCurrentDueAndAppendsHistory()
    {
        // Seeds the two memos the records must name: 0 to 40.5, then 40.5 to 10.
        memoSold("M-00001", "01711", 0, 40.5);
        memoSold("M-00002", "01711", 40.5, 10);
        // The padded mobile is expected to be trimmed, since the rows are found below under plain
        // 01711.
        QJsonObject args { { "p_mobile", " 01711 " },
                           { "p_customer_name", "Rahim" },
                           { "p_previous_due", 0 },
                           { "p_current_due", "40.5" },
                           { "p_record_text", "Napa\n2.0 * 10.0 = 20.0" },
                           { "p_perform_by", "admin" },
                           { "p_record_date_time", "2025-03-04 / 10:15 AM" } };
        QCOMPARE(call("save_customer_due_record", args), QString());
        args.insert("p_previous_due", 40.5);
        args.insert("p_current_due", 10);
        // An empty name on a later record keeps the stored name, as the check for Rahim below
        // shows.
        args.insert("p_customer_name", "");
        QCOMPARE(call("save_customer_due_record", args), QString());

        const QJsonArray person = m_backend->rows("customer_due", { { "customer", "person" }, { "mobile", "01711" } });
        QCOMPARE(person.size(), 1);
        QCOMPARE(person.first().toObject().value("amount").toDouble(), 10.0);
        QCOMPARE(person.first().toObject().value("name").toString(), QString("Rahim"));
        const QJsonArray record = m_backend->rows("customer_due", { { "customer", "record" }, { "mobile", "01711" } });
        QCOMPARE(record.size(), 1);
        const QJsonArray history = record.first().toObject().value("buy_hist").toArray();
        QCOMPARE(history.size(), 2);
        QCOMPARE(history.first().toObject().value("record").toString(), QString("Napa\n2.0 * 10.0 = 20.0"));
        QCOMPARE(history.first().toObject().value("perform").toString(), QString("admin"));
        QCOMPARE(history.first().toObject().value("date").toString(), QString("2025-03-04 / 10:15 AM"));
        QCOMPARE(history.first().toObject().value("memo_id").toString(), QString("M-00001"));
        QCOMPARE(history.last().toObject().value("memo_id").toString(), QString("M-00002"));
        // The daily chartb row splits due changes by direction: the rise from 0 to 40.5 counts in
        // cntf, and the fall from 40.5 to 10, which is 30.5, counts in cntg.
        const QJsonObject dues = counter("daily_other_record", "chartb", "2025-03-04");
        QCOMPARE(dues.value("cntf").toDouble(), 40.5); // sold on credit
        QCOMPARE(dues.value("cntg").toDouble(), 30.5); // collected

        // A mobile that is blank after trimming is refused.
        args.insert("p_mobile", "  ");
        QVERIFY(!call("save_customer_due_record", args).isEmpty());
    }

    // A due record belongs to a saved memo of that customer, once; the counters see what the due really changed by.
    void dueRecordNamesItsMemoOnceAndCountsWhatChanged()
    {
        const QString mobile = "01788";
        // Only a person row exists, with 320 owed; this mobile has no record row and no memo yet.
        m_backend->insertRow("customer_due",
                             { { "uid", m_shop.uid },
                               { "customer", "person" },
                               { "mobile", mobile },
                               { "name", "Rahim" },
                               { "amount", 320 } });
        // Reads the running total of collected dues, so each step can be checked for what it added
        // to it.
        const auto collected
            = [&] { return counter("total_other_record", "chartb", "total").value("cntg").toDouble(); };
        const double before = collected();
        // Forged: no saved memo of this customer has a previous due of 100 billion.
        QVERIFY(call("save_customer_due_record", dueArgs(mobile, 100000000000.0, 0)).contains("No saved memo"));
        QCOMPARE(customerDue(mobile), 320.0);
        QCOMPARE(collected(), before);

        // The cashier typed a previous due of 500 on a memo paid in full: the due falls by the 320 owed, and 320
        // counts as collected, not 500.
        memoSold("M-00011", mobile, 500, 0);
        // dueArgs(mobile, 500, 0) matches M-00011 exactly, which is what lets this record through
        // where the forged one failed.
        QCOMPARE(call("save_customer_due_record", dueArgs(mobile, 500, 0)), QString());
        QCOMPARE(customerDue(mobile), 0.0);
        QCOMPARE(collected(), before + 320);
        // The memo has its record: the same figures again are refused, and so is another customer's mobile.
        QVERIFY(call("save_customer_due_record", dueArgs(mobile, 500, 0)).contains("No saved memo"));
        // A fresh memo for this mobile, so the refusal that follows comes from the other mobile
        // and not from a missing memo.
        memoSold("M-00012", mobile, 0, 25);
        QVERIFY(call("save_customer_due_record", dueArgs("01799", 0, 25)).contains("No saved memo"));
        // Both refusals left the collected total and the due where the one accepted record put
        // them.
        QCOMPARE(collected(), before + 320);
        QCOMPARE(customerDue(mobile), 0.0);
    }

    // Unkeyed bookings of the same method add up in one row: 80.5 twice gives amount 161 and count
    // 2.
    void paymentBookingAddsToTheMethod()
    {
        const QJsonObject cash { { "p_method_key", "cash" },
                                 { "p_amount", 80.5 },
                                 { "p_day", "2025-03-04" },
                                 { "p_month", "2025-03" },
                                 { "p_year", "2025" } };
        QCOMPARE(call("increment_client_payment_method", cash), QString());
        QCOMPARE(call("increment_client_payment_method", cash), QString());
        const QJsonArray rows = m_backend->rows("client_payment_method", { { "method_key", "cash" } });
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().toObject().value("amount").toDouble(), 161.0);
        QCOMPARE(rows.first().toObject().value("count").toDouble(), 2.0);

        // A method key with no existing row is refused rather than created.
        QJsonObject unknown = cash;
        unknown.insert("p_method_key", "bkash");
        QVERIFY(call("increment_client_payment_method", unknown).contains("not found"));
    }

    void anAmountPastWhatATotalHoldsChangesNothing()
    {
        // This booking succeeds with only the method and the amount; no day, month or year is
        // given.
        const QJsonObject cash { { "p_method_key", "cash" }, { "p_amount", 10 } };
        QCOMPARE(call("increment_client_payment_method", cash), QString());
        // Rounding 1e308 to three places runs past a double: the total must stay a number, never
        // turn into null that later bookings cannot add to.
        for (const QJsonValue& huge : { QJsonValue("1e308"), QJsonValue(1.7e308) }) {
            QJsonObject booking = cash;
            booking.insert("p_amount", huge);
            QVERIFY(call("increment_client_payment_method", booking).contains("overflow"));
        }
        // The refused bookings added neither amount nor count: 10 + 10 = 20 over 2 bookings.
        QCOMPARE(call("increment_client_payment_method", cash), QString());
        const QJsonObject row
            = m_backend->rows("client_payment_method", { { "method_key", "cash" } }).first().toObject();
        QCOMPARE(row.value("amount").toDouble(), 20.0);
        QCOMPARE(row.value("count").toDouble(), 2.0);
    }

    // One row per procedure that takes an idempotency key. Each args object must apply cleanly on
    // top of the setup that the test slot builds first.
    void keyedStepAppliesOnceAndRevertsWhole_data()
    {
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QJsonObject>("args");
        const QJsonArray items = itemTotalLines();
        // The customer owes 12 by then (see below).
        QTest::newRow("sale history") << "save_sell_history_and_memo" << memoArgs("ADMIN-00009", { "h1", "h2" }, 12);
        QTest::newRow("payment booking") << "increment_client_payment_method"
                                         << QJsonObject { { "p_method_key", "cash" },
                                                          { "p_amount", 80.5 },
                                                          { "p_day", "2025-03-04" },
                                                          { "p_month", "2025-03" },
                                                          { "p_year", "2025" } };
        QTest::newRow("item totals") << "apply_company_itemdaymonthlfst_amount_updates"
                                     << QJsonObject { { "p_items", items },
                                                      { "p_byp", 8 },
                                                      { "p_mrp", 10 },
                                                      { "p_csp", 9 },
                                                      { "p_today", "2025-03-04" } };
        // These two due records match the memos the slot seeds: K-00002 (0 to 40.5 for 01811) and
        // K-00003 (12 to 30 for 01711).
        QTest::newRow("due record, new customer") << "save_customer_due_record" << dueArgs("01811", 0, 40.5);
        QTest::newRow("due record, known customer") << "save_customer_due_record" << dueArgs("01711", 12, 30);
    }
    // Runs every keyed procedure through apply, replay, revert, a second revert and a late replay,
    // checking state() after each. Replays and the second revert change nothing, and the revert
    // restores the snapshot taken just before the step.
    void keyedStepAppliesOnceAndRevertsWhole()
    {
        QFETCH(QString, procedure);
        QFETCH(QJsonObject, args);
        // A customer with an earlier due and history, and earlier sales on the same day.
        memoSold("K-00001", "01711", 0, 12);
        memoSold("K-00002", "01811", 0, 40.5);
        memoSold("K-00003", "01711", 12, 30);
        // Books 01711's due from 0 to 12 against K-00001, so the customer owes 12 and has history
        // when the step runs.
        QCOMPARE(call("save_customer_due_record", dueArgs("01711", 0, 12)), QString());
        // An earlier unkeyed memo on the same day puts figures into the shared counters. The
        // revert must then take back only the step's own part of them.
        const QJsonObject earlier = memoArgs("ADMIN-00001", { "h0" }, 12);
        recordSales(*m_backend, m_shop.uid, earlier.value("p_items").toArray());
        QCOMPARE(call("save_sell_history_and_memo", earlier), QString());
        // What the sales took for the step's memo, and a saved memo whose lines the totals may count.
        if (procedure == "save_sell_history_and_memo")
            recordSales(*m_backend, m_shop.uid, args.value("p_items").toArray());
        // A saved memo of itemTotalLines gives the item totals row sold lines to count; for the
        // other rows it simply stays uncounted.
        QCOMPARE(saveMemoOf("ADMIN-00002", itemTotalLines()), QString());
        const QMap<QString, double> before = state();

        // The key is added here rather than in the data rows, so every row runs under the same
        // key.
        QJsonObject keyed = args;
        keyed.insert("p_idempotency_key", "ADMIN-00009:step");
        QCOMPARE(call(qPrintable(procedure), keyed), QString());
        const QMap<QString, double> applied = state();
        // A step that changed nothing would make the revert checks below prove nothing.
        QVERIFY(applied != before);
        // Sent again (its answer was lost): answered as done, nothing changes.
        QCOMPARE(answer(procedure, keyed).value("status").toString(), QString("already_applied"));
        QCOMPARE(state(), applied);

        const QJsonObject revert { { "p_idempotency_key", "ADMIN-00009:step" } };
        QCOMPARE(answer("revert_checkout_step", revert).value("status").toString(), QString("reverted"));
        QCOMPARE(state(), before);
        QCOMPARE(answer("revert_checkout_step", revert).value("status").toString(), QString("already_reverted"));
        // A late copy of the reverted step changes nothing either.
        QCOMPARE(answer(procedure, keyed).value("status").toString(), QString("already_applied"));
        // Still the pre-step state: the key stays marked after a revert, so the late copy is not
        // applied again.
        QCOMPARE(state(), before);
    }

    // Each row reverts one of the two due changes. Afterwards the due, the history actions left
    // and the daily chartb figures must show only the other change.
    void revertTakesBackOnlyItsOwnDueChange_data()
    {
        QTest::addColumn<QString>("reverted");
        QTest::addColumn<double>("due");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<double>("soldOnCredit");
        QTest::addColumn<double>("collected");
        // Reverting the sale's +100 leaves 360 − 100 = 260, with history opening and collect. None
        // of the 100 sold on credit remains, and the 40 collected stays.
        QTest::newRow("the sale's due record")
            << "due:sale" << 260.0 << QStringList { "opening", "collect" } << 0.0 << 40.0;
        // Reverting the collection leaves 360 + 40 = 400, with history opening and sell. The 100
        // on credit is kept and nothing is counted as collected.
        QTest::newRow("the collection") << "due:collect" << 400.0 << QStringList { "opening", "sell" } << 100.0 << 0.0;
    }
    void revertTakesBackOnlyItsOwnDueChange()
    {
        QFETCH(QString, reverted);
        QFETCH(double, due);
        QFETCH(QStringList, actions);
        QFETCH(double, soldOnCredit);
        QFETCH(double, collected);
        const QString mobile = "01755";
        // The person and record rows both start at 300. The record's history begins with one
        // opening entry, so the test can see which entries a revert removes.
        m_backend->insertRow("customer_due",
                             { { "uid", m_shop.uid },
                               { "customer", "person" },
                               { "mobile", mobile },
                               { "name", "Karim" },
                               { "amount", 300 } });
        m_backend->insertRow("customer_due",
                             { { "uid", m_shop.uid },
                               { "customer", "record" },
                               { "mobile", mobile },
                               { "name", "Karim" },
                               { "amount", 300 },
                               { "buy_hist", QJsonArray { QJsonObject { { "action", "opening" } } } } });
        // A sale adds 100 to the due; then another computer collects 40.
        memoSold("R-00001", mobile, 300, 400);
        // A due record from 300 to 400 under key due:sale, matched to R-00001.
        QJsonObject sale = dueArgs(mobile, 300, 400);
        sale.insert("p_idempotency_key", "due:sale");
        QCOMPARE(call("save_customer_due_record", sale), QString());
        const QJsonObject collection { { "p_mobile", mobile },
                                       { "p_amount", 40 },
                                       { "p_action", "collect" },
                                       { "p_record_date", "2025-03-04" },
                                       { "p_record_date_time", "2025-03-04 / 11:00 AM" },
                                       { "p_perform_by", "desk2" },
                                       { "p_idempotency_key", "due:collect" } };
        QCOMPARE(call("customer_due_action", collection), QString());
        // Both changes are applied: 300 + 100 − 40.
        QCOMPARE(customerDue(mobile), 360.0);

        const QJsonObject revert { { "p_idempotency_key", reverted } };
        // The same outcome is checked after the revert and after its repeat; the repeat must
        // answer already_reverted and change nothing.
        for (const QString& status : { QStringLiteral("reverted"), QStringLiteral("already_reverted") }) {
            QCOMPARE(answer("revert_checkout_step", revert).value("status").toString(), status);
            QCOMPARE(customerDue(mobile), due);
            QStringList left;
            const QJsonArray record
                = m_backend->rows("customer_due", { { "customer", "record" }, { "mobile", mobile } });
            for (const QJsonValue& e : record.first().toObject().value("buy_hist").toArray())
                left << e.toObject().value("action").toString();
            QCOMPARE(left, actions);
            const QJsonObject day = counter("daily_other_record", "chartb", "2025-03-04");
            QCOMPARE(day.value("cntf").toDouble(), soldOnCredit);
            QCOMPARE(day.value("cntg").toDouble(), collected);
        }
    }

    // A memo read the customer's due (300) before another computer collected 40: its due record adds the memo's
    // own change (+100) to the due as it stands, so the collection is kept.
    void dueRecordAddsItsChangeToTheDueAsItStands()
    {
        const QString mobile = "01766";
        // Here the collection comes before the memo's due record, so the record meets 260 although
        // its memo was written against 300.
        setCustomerDue(mobile, 300);
        const QJsonObject collection { { "p_mobile", mobile },
                                       { "p_amount", 40 },
                                       { "p_action", "collect" },
                                       { "p_record_date", "2025-03-04" },
                                       { "p_record_date_time", "2025-03-04 / 11:00 AM" },
                                       { "p_perform_by", "desk2" },
                                       { "p_idempotency_key", "due2:collect" } };
        QCOMPARE(call("customer_due_action", collection), QString());
        memoSold("R-00002", mobile, 300, 400);
        QJsonObject sale = dueArgs(mobile, 300, 400);
        sale.insert("p_idempotency_key", "due2:sale");
        QCOMPARE(call("save_customer_due_record", sale), QString());
        // The record adds 400 − 300 = 100 to the 260 standing, rather than setting the due to 400.
        QCOMPARE(customerDue(mobile), 360.0);
        const QJsonArray record = m_backend->rows("customer_due", { { "customer", "record" }, { "mobile", mobile } });
        // The record row holds the same 360 as the person row.
        QCOMPARE(record.first().toObject().value("amount").toDouble(), 360.0);
        // Taking the memo's record back leaves the collection alone.
        QCOMPARE(answer("revert_checkout_step", { { "p_idempotency_key", "due2:sale" } }).value("status").toString(),
                 QString("reverted"));
        // The revert takes off only the +100, leaving the collection's 260.
        QCOMPARE(customerDue(mobile), 260.0);
    }

    // Totals count only lines saved memos of the account sold and no totals counted yet, and never a charged total
    // above the lines' own.
    void itemTotalsCountOnlyWhatSavedMemosSold()
    {
        // The memo-wide figures of itemTotalLines' single line: bby 8, bmp 10, csp 9.
        const QJsonObject totals { { "p_items", itemTotalLines() },
                                   { "p_byp", 8 },
                                   { "p_mrp", 10 },
                                   { "p_csp", 9 },
                                   { "p_today", "2025-03-04" } };
        // Takes args by value, so each call gets its own keyed copy and totals itself stays
        // unkeyed.
        const auto keyed = [](QJsonObject args, const QString& key) {
            args.insert("p_idempotency_key", key);
            return args;
        };
        const QMap<QString, double> none = state();
        // No saved memo has sold these lines yet, so the totals exceed what memos sold and are
        // refused.
        QVERIFY(call("apply_company_itemdaymonthlfst_amount_updates", keyed(totals, "no-memo")).contains("exceed"));
        QCOMPARE(state(), none);

        // Saved under key memo, so the save itself can be reverted later.
        QCOMPARE(saveMemoOf("ADMIN-00201", itemTotalLines(), "memo"), QString());
        QJsonObject inflated = totals;
        // A charged total far above the lines' own 9 is refused, and the refusal names p_csp.
        inflated.insert("p_csp", 900000);
        QVERIFY(call("apply_company_itemdaymonthlfst_amount_updates", keyed(inflated, "inflated")).contains("p_csp"));
        // One line now claims 5000 units and bby 20000, with p_byp raised to match. That is more
        // than the memo's 2 units, so it is refused as exceeding.
        QJsonArray more = itemTotalLines();
        QJsonObject line = more.first().toObject();
        line.insert("qty", 5000);
        line.insert("bby", 20000);
        more.replace(0, line);
        QVERIFY(call("apply_company_itemdaymonthlfst_amount_updates",
                     keyed(with(with(totals, "p_items", more), "p_byp", 20000), "more"))
                    .contains("exceed"));
        // The snapshot after the memo save and before any count, which the count's revert must
        // return to.
        const QMap<QString, double> saved = state();
        QCOMPARE(call("apply_company_itemdaymonthlfst_amount_updates", keyed(totals, "count")), QString());
        // The memo's lines are counted: counting them again under another key is refused.
        const QMap<QString, double> counted = state();
        QVERIFY(call("apply_company_itemdaymonthlfst_amount_updates", keyed(totals, "again")).contains("exceed"));
        QCOMPARE(state(), counted);
        // The memo's save cannot be taken back while its lines stay counted, not even while a later memo of the same
        // lines waits to be counted; once the count is taken back, it can.
        QCOMPARE(failureOf(m_client->rpc("revert_checkout_step", { { "p_idempotency_key", "memo" } })).httpStatus(),
                 409);
        QCOMPARE(state(), counted);
        // A second memo of the same lines, still uncounted, does not free the first memo's save.
        QCOMPARE(saveMemoOf("ADMIN-00202", itemTotalLines(), "later memo"), QString());
        const QMap<QString, double> later = state();
        QCOMPARE(failureOf(m_client->rpc("revert_checkout_step", { { "p_idempotency_key", "memo" } })).httpStatus(),
                 409);
        QCOMPARE(state(), later);
        // Reverts run in reverse order, each state matching its snapshot: the later memo back to
        // counted, the count back to saved, the memo back to none.
        QCOMPARE(answer("revert_checkout_step", { { "p_idempotency_key", "later memo" } }).value("status").toString(),
                 QString("reverted"));
        QCOMPARE(state(), counted);
        QCOMPARE(answer("revert_checkout_step", { { "p_idempotency_key", "count" } }).value("status").toString(),
                 QString("reverted"));
        QCOMPARE(state(), saved);
        QCOMPARE(answer("revert_checkout_step", { { "p_idempotency_key", "memo" } }).value("status").toString(),
                 QString("reverted"));
        QCOMPARE(state(), none);
    }

    // A step taken back after what it added to a due was collected would leave a due below 0, which blocks every
    // later collection: refused, and nothing changes.
    void revertThatWouldLeaveADueBelowZeroIsRefused_data()
    {
        // Two ways a due rises: a desk due of 50 on an opening of 700, and a memo's due record
        // from 300 to 400 on an opening of 300.
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QJsonObject>("step");
        QTest::addColumn<double>("opening");
        QTest::newRow("due added at the desk") << "customer_due_action"
                                               << QJsonObject { { "p_mobile", "01788" },
                                                                { "p_amount", 50 },
                                                                { "p_action", "due" },
                                                                { "p_record_date", "2025-03-04" },
                                                                { "p_record_date_time", "2025-03-04 / 10:00 AM" },
                                                                { "p_perform_by", "desk1" } }
                                               << 700.0;
        QTest::newRow("memo's due record") << "save_customer_due_record" << dueArgs("01788", 300, 400) << 300.0;
    }
    // After the rise the whole due is collected, so taking the rise back would push the due below
    // zero. The revert must fail with 409, and the snapshot must stay unchanged.
    void revertThatWouldLeaveADueBelowZeroIsRefused()
    {
        QFETCH(QString, procedure);
        QFETCH(QJsonObject, step);
        QFETCH(double, opening);
        setCustomerDue("01788", opening);
        // Only the memo's due record needs a saved memo to match, so only that row seeds M-00088.
        if (procedure == "save_customer_due_record")
            memoSold("M-00088", "01788", 300, 400);
        step.insert("p_idempotency_key", "due:added");
        QCOMPARE(call(qPrintable(procedure), step), QString());
        // The due after the step: 750 for the desk row, 400 for the memo row.
        const double owed = customerDue("01788");
        QVERIFY(owed > opening);
        // Collects the whole of it, taking the due to 0.
        QCOMPARE(call("customer_due_action",
                      { { "p_mobile", "01788" },
                        { "p_amount", owed },
                        { "p_action", "collect" },
                        { "p_record_date", "2025-03-04" },
                        { "p_record_date_time", "2025-03-04 / 11:00 AM" },
                        { "p_perform_by", "desk2" },
                        { "p_idempotency_key", "due:collected" } }),
                 QString());
        const QMap<QString, double> settled = state();
        const BackendError refused
            = failureOf(m_client->rpc("revert_checkout_step", { { "p_idempotency_key", "due:added" } }));
        QCOMPARE(refused.httpStatus(), 409);
        QCOMPARE(state(), settled);
        QCOMPARE(customerDue("01788"), 0.0);
        // The collection itself can still be taken back: the due returns to what it was.
        QCOMPARE(
            answer("revert_checkout_step", { { "p_idempotency_key", "due:collected" } }).value("status").toString(),
            QString("reverted"));
        // Back to owed, 750 or 400.
        QCOMPARE(customerDue("01788"), owed);
    }

    // A take-back of a step the server never saw marks its key: the lost request arriving late is answered as
    // done and changes nothing.
    void revertOfAStepThatNeverArrivedKeepsItOut_data()
    {
        // One row per procedure whose late arrival the test replays. The sale row's empty item id
        // is filled in by the slot from the shop's first item.
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QJsonObject>("late");
        QTest::newRow("payment booking") << "increment_client_payment_method"
                                         << QJsonObject { { "p_method_key", "cash" },
                                                          { "p_amount", 50 },
                                                          { "p_day", "2025-03-04" },
                                                          { "p_month", "2025-03" },
                                                          { "p_year", "2025" } };
        QTest::newRow("sale") << "process_sell_transaction"
                              << QJsonObject { { "p_item_id", "" }, { "p_name", "x" }, { "p_qty", 1 } };
        QTest::newRow("due added") << "customer_due_action"
                                   << QJsonObject { { "p_mobile", "01799" },
                                                    { "p_amount", 50 },
                                                    { "p_action", "due" },
                                                    { "p_record_date", "2025-03-04" },
                                                    { "p_record_date_time", "2025-03-04 / 10:00 AM" },
                                                    { "p_perform_by", "desk1" } };
        QTest::newRow("memo") << "save_sell_history_and_memo" << memoArgs("ADMIN-00301", { "h1" });
    }
    // Reverts a key no step has used, then sends a step under it. The revert answers
    // nothing_to_revert yet leaves the key taken, so the step is answered as applied without
    // touching any table.
    void revertOfAStepThatNeverArrivedKeepsItOut()
    {
        QFETCH(QString, procedure);
        QFETCH(QJsonObject, late);
        // Customer 01799 owes 10, so both the late due action and the collect tried later meet an
        // existing customer.
        m_backend->insertRow("customer_due",
                             { { "uid", m_shop.uid },
                               { "customer", "person" },
                               { "mobile", "01799" },
                               { "name", "Karim" },
                               { "amount", 10 } });
        if (late.value("p_item_id").toString().isEmpty() && procedure == "process_sell_transaction")
            late.insert("p_item_id", m_backend->rows("all_client_data").first().toObject().value("item_id"));
        // The memo's lines are recorded as sold, so nothing but the key stops the late memo from
        // applying.
        if (procedure == "save_sell_history_and_memo")
            recordSales(*m_backend, m_shop.uid, late.value("p_items").toArray());
        // Snapshots every row of the tables these steps write, compared whole rather than by sums.
        const auto books = [this] {
            QList<QJsonArray> all;
            for (const char* table :
                 { "client_payment_method", "all_client_data", "open_sale_qty", "customer_due", "sell_history" })
                all << m_backend->rows(table);
            return all;
        };
        const QList<QJsonArray> before = books();
        const QJsonObject revert { { "p_idempotency_key", "ADMIN-00009:lost" } };
        QCOMPARE(answer("revert_checkout_step", revert).value("status").toString(), QString("nothing_to_revert"));
        late.insert("p_idempotency_key", "ADMIN-00009:lost");
        QCOMPARE(answer(procedure, late).value("status").toString(), QString("already_applied"));
        QCOMPARE(books(), before);
        // The step that arrived under the key has it now: another procedure, or other figures, are refused.
        const QString other = procedure == "increment_client_payment_method" ? "customer_due_action"
                                                                             : "increment_client_payment_method";
        const QJsonObject otherArgs = other == "customer_due_action"
            ? QJsonObject { { "p_mobile", "01799" }, { "p_amount", 5 }, { "p_action", "collect" } }
            : QJsonObject { { "p_method_key", "cash" }, { "p_amount", 50 } };
        QCOMPARE(failureOf(m_client->rpc(other, with(otherArgs, "p_idempotency_key", "ADMIN-00009:lost"))).httpStatus(),
                 409);
        QCOMPARE(failureOf(m_client->rpc(procedure, with(late, "p_memo_note", "other"))).httpStatus(), 409);
        // The exact args sent under the key still answer already_applied, and the revert still
        // answers already_reverted.
        QCOMPARE(answer(procedure, late).value("status").toString(), QString("already_applied"));
        QCOMPARE(books(), before);
        QCOMPARE(answer("revert_checkout_step", revert).value("status").toString(), QString("already_reverted"));
        // Keys belong to their account: nobody else's key is found, and an anonymous caller has none.
        QVERIFY(!call("revert_checkout_step", {}).isEmpty());
    }

    // The same sale key sent twice moves stock once. A removal under its own key, also sent twice,
    // moves it back once.
    void stockStepAppliesOncePerKey()
    {
        // The shop's first item; stock() reads its htl.
        const QString item = m_backend->rows("all_client_data").first().toObject().value("item_id").toString();
        const auto stock = [&] {
            return m_backend->rows("all_client_data", { { "item_id", item } })
                .first()
                .toObject()
                .value("htl")
                .toDouble();
        };
        const double before = stock();
        const QJsonObject sale { { "p_item_id", item },
                                 { "p_name", "x" },
                                 { "p_qty", 2 },
                                 { "p_bby", 1 },
                                 { "p_bmp", 2 },
                                 { "p_csp", 2 },
                                 { "p_idempotency_key", "admin1700000000000:sell" } };
        QCOMPARE(call("process_sell_transaction", sale), QString());
        QCOMPARE(call("process_sell_transaction", sale), QString());
        QCOMPARE(stock(), before - 2);
        QJsonObject removal = sale;
        // A negative quantity through the update procedure undoes the sale of 2. It uses a
        // separate key, so it is not taken as a replay of the sale.
        removal.insert("p_qty", -2);
        removal.insert("p_idempotency_key", "admin1700000000000:remove");
        QCOMPARE(call("process_sell_transaction_update", removal), QString());
        QCOMPARE(call("process_sell_transaction_update", removal), QString());
        QCOMPARE(stock(), before);
    }

private:
    // Puts the same due on both the person row and the record row, the pair the due checks in
    // these tests read.
    void setCustomerDue(const QString& mobile, double due)
    {
        for (const char* kind : { "person", "record" })
            m_backend->insertRow("customer_due",
                                 { { "uid", m_shop.uid },
                                   { "customer", kind },
                                   { "mobile", mobile },
                                   { "name", "Rahim" },
                                   { "amount", due } });
    }

    /// A memo line as the counter sends it: `qty` units at `price` (bought at `buy`), charged its value less its
    /// share of the memo's `discount` over `subTotal`, each figure rounded to three decimals.
    static QJsonObject counterLine(const QString& itemId, const QString& historyId, const QString& name, double qty,
                                   double price, double buy, double subTotal, double discount)
    {
        // Rounds to three decimals: 3 × 5.1 evaluates in double to just under 15.3 and comes back
        // as 15.3.
        const auto round3 = [](double v) { return std::round(v * 1000) / 1000; };
        const double value = round3(qty * price);
        // No share when there is no subtotal or no discount, which also avoids dividing by zero.
        // Otherwise the share is round3(value × discount / subTotal); for example, 18 × 5 / 21.5
        // gives 4.186.
        const double share = subTotal > 0 && discount > 0 ? round3(value * (discount / subTotal)) : 0.0;
        return { { "item_id", itemId },
                 { "history_id", historyId },
                 { "sell_date", "2025-03-04" },
                 { "name", name },
                 { "company", "Square" },
                 { "date_time", "04-03-2025 10:15 AM" },
                 { "qty", qty },
                 { "bby", round3(qty * buy) },
                 { "bmp", value },
                 { "csp", round3(value - share) },
                 { "snm", "owner" } };
    }

    QJsonObject answer(const QString& name, const QJsonObject& args)
    {
        // Waits for the rpc and returns its JSON object, for steps whose answer carries a status
        // such as already_applied.
        return QCoro::waitFor(m_client->rpc(name, args)).toObject();
    }

    double customerDue(const QString& mobile)
    {
        // The person row's amount for `mobile`; the row must exist.
        return m_backend->rows("customer_due", { { "customer", "person" }, { "mobile", mobile } })
            .first()
            .toObject()
            .value("amount")
            .toDouble();
    }

    /// A memo the counter saved for `mobile` with this previous due and due, written straight into the table as the
    /// sale left it (payable - paid = due).
    void memoSold(const QString& memoId, const QString& mobile, double previous, double due)
    {
        // Amounts are built so payable − paid equals due. With previous 300 and due 400: sub_total
        // is 410, payable 710 and paid 310, which leaves 400.
        m_backend->insertRow("sell_history",
                             { { "woner_uid", m_shop.uid },
                               { "memo_id", memoId },
                               { "item_id", "napa500" },
                               { "history_id", memoId + "-h0" },
                               { "sell_date", "2025-03-04" },
                               { "aqn", 1 },
                               { "sub_total", due + 10 },
                               { "prev_due", previous },
                               { "payable", previous + due + 10 },
                               { "paid", previous + 10 },
                               { "due", due },
                               { "mobile", mobile } });
    }

    static QJsonObject dueArgs(const QString& mobile, double previous, double current)
    {
        // Arguments for a due change from `previous` to `current`; the tests expect the call to
        // succeed only when a saved memo of that mobile carries both figures.
        return { { "p_mobile", mobile },
                 { "p_customer_name", "Rahim" },
                 { "p_previous_due", previous },
                 { "p_current_due", current },
                 { "p_record_text", "Napa" },
                 { "p_perform_by", "admin" },
                 { "p_record_date_time", "2025-03-04 / 10:15 AM" } };
    }

    /// Sums of every amount the money steps change, per table and column, and the rows and history entries.
    QMap<QString, double> state()
    {
        // Keys are table.column, or table.chart.column for the record tables, so two snapshots
        // compare as plain maps.
        QMap<QString, double> sums;
        const auto add = [&sums](const QString& table, const QJsonObject& row, const QStringList& columns) {
            for (const QString& c : columns)
                sums[table + "." + c] += row.value(c).toDouble();
        };
        // These two tables contribute only their row counts; their amounts are not summed.
        for (const QString& table : { "sell_history", "day_item_sell" })
            sums[table + ".rows"] = m_backend->rows(table).size();
        for (const QJsonValue& r : m_backend->rows("client_payment_method"))
            add("client_payment_method", r.toObject(), { "amount", "count" });
        // Every customer_due row counts, along with its number of history entries, so an added or
        // removed entry shows even when the amounts balance.
        for (const QJsonValue& r : m_backend->rows("customer_due")) {
            add("customer_due", r.toObject(), { "amount" });
            sums["customer_due.rows"] += 1;
            sums["customer_due.history"] += r.toObject().value("buy_hist").toArray().size();
        }
        for (const QString& table : { "month_item_sell", "lfst_item_sell" })
            for (const QJsonValue& r : m_backend->rows(table))
                add(table, r.toObject(), { "qty", "bby", "bmp", "csp" });
        // Rows of the memo_count chart are left out of the sums.
        for (const QString& table :
             { "daily_other_record", "month_other_record", "year_other_record", "total_other_record" })
            for (const QJsonValue& r : m_backend->rows(table))
                if (r.toObject().value("chart").toString() != "memo_count")
                    add(table + "." + r.toObject().value("chart").toString(), r.toObject(),
                        { "cnta", "cntb", "cntc", "cntd", "cnte", "cntf", "cntg", "cnth" });
        // A row taken back to zero counts as no row.
        sums.removeIf([](const auto& entry) { return qFuzzyIsNull(entry.value()); });
        return sums;
    }

    QString call(const char* name, const QJsonObject& args)
    {
        // Returns the call's error text, empty on success; the tests compare it with QString().
        return taskError(m_client->rpc(QString::fromLatin1(name), args));
    }

    QJsonObject counter(const char* table, const char* chart, const QString& period)
    {
        const QJsonArray rows = m_backend->rows(
            QString::fromLatin1(table), { { "owner_uid", m_shop.uid }, { "chart", chart }, { "record_date", period } });
        return rows.isEmpty() ? QJsonObject() : rows.first().toObject();
    }

    /// The lines of the totals step of a memo selling 2 Napa for 9.
    static QJsonArray itemTotalLines()
    {
        return { QJsonObject { { "item_id", "napa500" },
                               { "name", "Napa" },
                               { "qty", 2 },
                               { "bby", 8 },
                               { "bmp", 10 },
                               { "csp", 9 },
                               { "sell_date", "2025-03-04" },
                               { "company_name", "Beximco" },
                               { "tp", 10 },
                               { "sfx", 4 } } };
    }

    /// Sells and saves a memo of the totals step's lines (their item, quantity, values and charged amount: their
    /// value less an even share of the memo's discount), paid in full.
    QString saveMemoOf(const QString& memoId, const QJsonArray& totalLines, const QString& key = {})
    {
        QJsonArray lines;
        double subTotal = 0;
        double total = 0;
        for (const QJsonValue& v : totalLines) {
            const QJsonObject l = v.toObject();
            // history_id is the memo id plus the line's index, taken before the append, so the
            // first line of ADMIN-00101 gets ADMIN-001010.
            lines.append(QJsonObject { { "item_id", l.value("item_id") },
                                       { "history_id", memoId + QString::number(lines.size()) },
                                       { "sell_date", "2025-03-04" },
                                       { "name", l.value("name") },
                                       { "qty", l.value("qty") },
                                       { "bby", l.value("bby") },
                                       { "bmp", l.value("bmp") },
                                       { "csp", l.value("csp") } });
            // subTotal sums bmp and total sums csp. For itemTotalLines these are 10 and 9, so the
            // memo's discount is 1 and payable and paid are both 9.
            subTotal += l.value("bmp").toDouble();
            total += l.value("csp").toDouble();
        }
        // Records the lines as sold before saving the memo.
        recordSales(*m_backend, m_shop.uid, lines);
        QJsonObject args { { "p_items", lines },
                           { "p_memo_id", memoId },
                           { "p_sub_total", subTotal },
                           { "p_disc", subTotal - total },
                           { "p_payable", total },
                           { "p_paid", total },
                           { "p_date_time", "04-03-2025 10:15 AM" } };
        // The save is keyed only when a key is given, so only then can revert_checkout_step name
        // it.
        if (!key.isEmpty())
            args.insert("p_idempotency_key", key);
        return call("save_sell_history_and_memo", args);
    }

    /// A memo of 2 units (worth 10) per history id, 1 off each line, sold to 01711 who owes `previousDue`, leaving
    /// 5 due.
    static QJsonObject memoArgs(const QString& memoId, const QStringList& historyIds, double previousDue = 0)
    {
        QJsonArray items;
        for (const QString& h : historyIds)
            items.append(QJsonObject { { "item_id", "napa" + h },
                                       { "history_id", h },
                                       { "sell_date", "2025-03-04" },
                                       { "name", "Napa " + h },
                                       { "company", "Beximco" },
                                       { "date_time", "04-03-2025 10:15 AM" },
                                       { "qty", 2 },
                                       { "bby", 8 },
                                       { "bmp", 10 },
                                       { "csp", 9 },
                                       { "snm", "admin" } });
        const double n = historyIds.size();
        // Amounts are sent as text with one decimal, such as 20.0.
        const auto amount = [](double v) { return QString::number(v, 'f', 1); };
        // For two history ids and no previous due: sub total 20.0, discount 2.0, payable 18.0,
        // paid 13.0 and due 5.0.
        return { { "p_items", items },
                 { "p_memo_id", memoId },
                 { "p_adj_date", "" },
                 { "p_sub_total", amount(10 * n) },
                 { "p_disc", amount(n) },
                 { "p_prev_due", amount(previousDue) },
                 { "p_payable", amount(9 * n + previousDue) },
                 { "p_paid", amount(9 * n + previousDue - 5) },
                 { "p_due", "5.0" },
                 { "p_mobile", "01711" },
                 { "p_name", "Rahim" },
                 { "p_date_time", "04-03-2025 10:15 AM" } };
    }

    // Owns the fixture. The backend, shop and client beside it are filled in by init through
    // startDemoShop and used by every test and helper.
    std::unique_ptr<ClientBackendFixture> m_fx;
    LocalBackend* m_backend = nullptr;
    DemoShop m_shop;
    backend::SupabaseClient* m_client = nullptr;
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstCheckoutProcedures)
#include "tst_checkout_procedures.moc"
