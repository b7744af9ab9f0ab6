/*
 * Exercises the local backend's sales-record procedures end to end: memo headers and memo lookup,
 * sale returns with their stock, chart and due bookings, customer due records written for returns,
 * and the paged sale and return histories. Each test slot sends its calls through a signed-in
 * SupabaseClient to the LocalBackend that the demo-shop fixture starts in init. It then reads the
 * backend's tables directly to check what changed. The call helper answers the rpc's error text,
 * which is empty on success. Before any memo save it books that memo's lines as counter sales. The
 * answer helper returns the rpc's value, and the arg builders fix the figures the comments trace.
 */
#include "backend/supabase_client.h"
#include "client_backend_fixture.h"
#include "dashboard/dashboard_figures.h"
#include "local_backend/local_backend.h"
#include "local_backend/local_store.h"
#include "task_error.h"

#include <QtTest>

#include <memory>

using namespace localbackend;

// Slots share one fixture per test: init builds it into m_fx, m_backend, m_client and m_shop, and
// cleanup stops it, so each slot starts from the same freshly seeded demo shop.
class TstSalesRecordProcedures : public QObject
{
    Q_OBJECT
private slots:
    // A failed start fails the slot about to run, so no test works against a half-started backend.
    void init() { QVERIFY(ClientBackendFixture::startDemoShop(m_fx, m_backend, m_client, m_shop)); }
    // Stops whichever fixture m_fx holds at the end, including the lived-in one
    // demoShopPastSalesAgreeWithStockCashAndDues swaps in.
    void cleanup() { ClientBackendFixture::stopDemoShop(m_fx, m_backend, m_client); }

    // Headers are one per memo, not one per sold line, and only for the caller's uid.
    void headersListTheCallersMemosWithReturnMemosNewestFirst()
    {
        // Two history ids make one memo of two lines: sub total 20, discount 1, payable 19, paid
        // 14 and due 5.
        QCOMPARE(call(m_client, "save_sell_history_and_memo", memoArgs("OWNER-00001", { "h1", "h2" })), QString());
        // A return memo, as the return procedure leaves one: the counter never saves a sale under such an id.
        m_backend->insertRow("sell_history",
                             { { "woner_uid", m_shop.uid },
                               { "memo_id", "OWNER-00001r" },
                               { "history_id", "r1" },
                               { "item_id", "napar1" },
                               { "aqn", 2 },
                               { "mobile", "01811" },
                               { "date_time", "04-03-2025 10:15 PM" } });
        // A second account with a memo of its own, which must not show up among the caller's
        // headers.
        SupabaseClient* other = m_fx->client("other");
        m_fx->signedIn(other, "other@example.com");
        QCOMPARE(call(other, "save_sell_history_and_memo", memoArgs("B-00001", { "b1" })), QString());

        const QJsonArray headers
            = answer(m_client, "get_sell_history_memos", { { "p_uid", m_shop.uid }, { "p_all", false } }).toArray();
        // Three of the caller's rows (two sale lines and the return line) fold into two headers,
        // and B-00001 of the other account is left out.
        QCOMPARE(headers.size(), 2);
        // The return memo's header is listed ahead of the sale's, and carries the mobile of its
        // own row.
        const QJsonObject returned = headers.at(0).toObject();
        QCOMPARE(returned.value("memo_id").toString(), QString("OWNER-00001r"));
        QCOMPARE(returned.value("mobile").toString(), QString("01811"));
        const QJsonObject sale = headers.at(1).toObject();
        QCOMPARE(sale.value("memo_id").toString(), QString("OWNER-00001"));
        // The sale header's display id is the memo id unchanged.
        QCOMPARE(sale.value("display_memo_id").toString(), QString("OWNER-00001"));
        QCOMPARE(sale.value("uid").toString(), m_shop.uid);
        QCOMPARE(sale.value("mobile").toString(), QString("01711"));
        // The counter's "dd-MM-yyyy hh:mm AP" comes back as ISO-8601 local time.
        QCOMPARE(sale.value("date_time").toString(), QString("2025-03-04T22:15:00"));
        // With p_all true the caller gets exactly the same list here, since the caller has no
        // other memos.
        QCOMPARE(answer(m_client, "get_sell_history_memos", { { "p_uid", m_shop.uid }, { "p_all", true } }),
                 QJsonValue(headers));

        // Another account's headers are not the caller's to read.
        const QString refused
            = call(m_client, "get_sell_history_memos", { { "p_uid", m_fx->signedIn(other, "other@example.com") } });
        QVERIFY2(refused.contains("another account"), qPrintable(refused));
    }

    // Reads back one memo with its totals and lines, as the memo save stored them.
    void memoByIdAnswersItemsAsStoredAndTotals()
    {
        QCOMPARE(call(m_client, "save_sell_history_and_memo", memoArgs("OWNER-00002", { "h1", "h2" })), QString());
        // The id is sent with spaces around it and the memo is still found, so the lookup trims
        // the id first.
        const QJsonObject memo
            = answer(m_client, "get_sell_history_memo_by_id", { { "p_memo_id", " OWNER-00002 " } }).toObject();
        QCOMPARE(memo.value("uid").toString(), m_shop.uid);
        // memoArgs with two ids sends sub total 10 × 2 = 20, discount 0.5 × 2 = 1, payable 9.5 × 2
        // = 19, paid 19 − 5 = 14 and due 5. The figures come back as numbers although they were
        // sent as text.
        QCOMPARE(memo.value("sub_total").toDouble(), 20.0);
        QCOMPARE(memo.value("disc").toDouble(), 1.0);
        QCOMPARE(memo.value("prev_due").toDouble(), 0.0);
        QCOMPARE(memo.value("payable").toDouble(), 19.0);
        QCOMPARE(memo.value("paid").toDouble(), 14.0);
        QCOMPARE(memo.value("due").toDouble(), 5.0);
        QCOMPARE(memo.value("customer_name").toString(), QString("Rahim"));
        QCOMPARE(memo.value("customer_mobile").toString(), QString("01711"));
        QCOMPARE(memo.value("date_time").toString(), QString("2025-03-04T22:15:00"));
        const QJsonArray items = memo.value("items").toArray();
        QCOMPARE(items.size(), 2);
        // Lines come back in the order they were saved, so h1 is first.
        const QJsonObject first = items.first().toObject();
        QCOMPARE(first.value("name").toString(), QString("Napa h1"));
        // The hosted server's naming: `item_id` carries the line's history id, `history_id` the item id.
        QCOMPARE(first.value("item_id").toString(), QString("h1"));
        QCOMPARE(first.value("history_id").toString(), QString("napah1"));
        // The line figures are memoArgs' per-line values for 2 units: buy 8, MRP 10, sell price
        // 9.5.
        QCOMPARE(first.value("qty").toDouble(), 2.0);
        QCOMPARE(first.value("bby").toDouble(), 8.0);
        QCOMPARE(first.value("bmp").toDouble(), 10.0);
        QCOMPARE(first.value("csp").toDouble(), 9.5);
    }

    // A memo the caller does not own answers null, just as an unknown or empty id does, so its
    // existence is not revealed.
    void memoOfAnotherAccountOrUnknownIsNull()
    {
        SupabaseClient* other = m_fx->client("other");
        m_fx->signedIn(other, "other@example.com");
        QCOMPARE(call(other, "save_sell_history_and_memo", memoArgs("B-00001", { "b1" })), QString());
        // The owner itself does get its memo, which shows the null below comes from ownership and
        // not from a failed save.
        QVERIFY(answer(other, "get_sell_history_memo_by_id", { { "p_memo_id", "B-00001" } }).isObject());
        QVERIFY(answer(m_client, "get_sell_history_memo_by_id", { { "p_memo_id", "B-00001" } }).isNull());
        QVERIFY(answer(m_client, "get_sell_history_memo_by_id", { { "p_memo_id", "NOPE-1" } }).isNull());
        QVERIFY(answer(m_client, "get_sell_history_memo_by_id", { { "p_memo_id", "" } }).isNull());
    }

    // Checks that the lived-in demo shop's seeded sales, returns, cash bookings and costs are
    // consistent with its stock, cash box, counters and dues.
    void demoShopPastSalesAgreeWithStockCashAndDues()
    {
        // A fixture of its own: the demo shop with its past sales.
        m_client = nullptr;
        m_backend = nullptr;
        // This start mode seeds the demo shop together with its past sales. The backend and client
        // are then taken from this new fixture.
        m_fx = std::make_unique<ClientBackendFixture>(ClientBackendFixture::Start::LivedInDemoShop);
        QVERIFY(m_fx->started);
        m_client = m_fx->signInDemoShop();
        m_backend = m_fx->server.get();
        m_shop = m_fx->demoShop;

        // All headers of the shop, both sales and returns. Return memo ids end in 'r', and this
        // loop splits them off.
        const QJsonArray all
            = answer(m_client, "get_sell_history_memos", { { "p_uid", m_shop.uid }, { "p_all", false } }).toArray();
        const QDate today = QDate::currentDate();
        // A few sales were brought back: their returns took stock back and paid a refund from the cash.
        QJsonArray headers;
        QHash<QString, double> returned;
        double refunds = 0;
        bool returnedToday = false;
        for (const QJsonValue& h : all) {
            const QString id = h.toObject().value("memo_id").toString();
            // A sale header is kept for the checks below. A return header is opened to add up its
            // lines.
            if (!id.endsWith('r')) {
                headers.append(h);
                continue;
            }
            const QJsonObject memo
                = answer(m_client, "get_sell_history_memo_by_id", { { "p_memo_id", id } }).toObject();
            // At least one return must be dated today. The header's date_time is ISO-8601, so it
            // parses with Qt::ISODate.
            returnedToday = returnedToday
                || QDateTime::fromString(memo.value("date_time").toString(), Qt::ISODate).date() == today;
            for (const QJsonValue& i : memo.value("items").toArray()) {
                // In a memo's items, `history_id` carries the item id, so `returned` is keyed by
                // item and sums the quantity that came back. The refunds sum the returned line
                // prices.
                returned[i.toObject().value("history_id").toString()] += i.toObject().value("qty").toDouble();
                refunds += i.toObject().value("csp").toDouble();
            }
        }
        // At least three distinct items came back. The message prints the count found if this
        // fails.
        QVERIFY2(returned.size() >= 3, qPrintable(QString::number(returned.size())));
        QVERIFY(returnedToday);
        // The return history page for today lists exactly one row.
        QCOMPARE(answer(m_client, "get_return_history_page",
                        { { "p_selected_date", today.toString("yyyy-MM-dd") }, { "p_offset", 0 }, { "p_limit", 10 } })
                     .toArray()
                     .size(),
                 1);
        // At least 30 sales are seeded. The loop below sums what they were paid and sold per item.
        QVERIFY2(headers.size() >= 30, qPrintable(QString::number(headers.size())));
        double paid = 0;
        QHash<QString, double> sold;
        int withCustomer = 0;
        int withDiscount = 0;
        for (const QJsonValue& h : headers) {
            const QString id = h.toObject().value("memo_id").toString();
            const QJsonObject memo
                = answer(m_client, "get_sell_history_memo_by_id", { { "p_memo_id", id } }).toObject();
            const QDate day = QDateTime::fromString(memo.value("date_time").toString(), Qt::ISODate).date();
            // Every seeded sale falls in the 61 days before today and never on today itself.
            QVERIFY2(day.isValid() && day < today && day >= today.addDays(-61), qPrintable(id));
            paid += memo.value("paid").toDouble();
            withCustomer += memo.value("customer_mobile").toString().isEmpty() ? 0 : 1;
            withDiscount += memo.value("disc").toDouble() > 0 ? 1 : 0;
            for (const QJsonValue& i : memo.value("items").toArray())
                sold[i.toObject().value("history_id").toString()] += i.toObject().value("qty").toDouble();
        }
        // At least one seeded sale names a customer, and at least one carries a discount.
        QVERIFY(withCustomer > 0);
        QVERIFY(withDiscount > 0);
        // The memo counter goes on from the seeded memos.
        const QJsonArray counter
            = m_backend->rows("total_other_record", { { "owner_uid", m_shop.uid }, { "chart", "memo_count" } });
        // The memo counter's cnta equals the number of sale headers, so a new memo continues the
        // seeded numbering.
        QCOMPARE(counter.first().toObject().value("cnta").toDouble(), double(headers.size()));
        const QJsonArray cash
            = m_backend->rows("client_payment_method", { { "uid", m_shop.uid }, { "method_key", "cash" } });
        // The demo cash outs and ins are booked too: the cash shares of their keyed bookings.
        double cashOutIn = 0;
        // Each applied step key whose key starts with "demo-cash:" and which raised the cash
        // method counts toward the cash in/out total. Amounts carry their sign.
        for (const QJsonValue& v : m_backend->rows("applied_step_key", { { "owner_uid", m_shop.uid } })) {
            const QJsonObject step = v.toObject();
            const QJsonObject args = step.value("args").toObject();
            if (step.value("step_key").toString().startsWith("demo-cash:")
                && step.value("procedure").toString() == "increment_client_payment_method"
                && args.value("p_method_key").toString() == "cash")
                cashOutIn += args.value("p_amount").toDouble();
        }
        // At least one demo cash movement must have been booked.
        QVERIFY(cashOutIn != 0);
        // So are the cash shares of the demo other costs (money out), booked under their keys.
        double costsInCash = 0;
        // Same scan for the demo costs. Their cash amounts are booked as negative, so the sum must
        // end below zero.
        for (const QJsonValue& v : m_backend->rows("applied_step_key", { { "owner_uid", m_shop.uid } })) {
            const QJsonObject step = v.toObject();
            const QJsonObject args = step.value("args").toObject();
            if (step.value("step_key").toString().startsWith("demo-cost:")
                && step.value("procedure").toString() == "increment_client_payment_method"
                && args.value("p_method_key").toString() == "cash")
                costsInCash += args.value("p_amount").toDouble();
        }
        QVERIFY(costsInCash < 0);
        // Expected cash = sales paid + cash in/out + costs (negative) − refunds, rounded to 3
        // decimals with std::round(x × 1000) / 1000 to absorb floating-point drift.
        QCOMPARE(cash.first().toObject().value("amount").toDouble(),
                 std::round((paid + cashOutIn + costsInCash - refunds) * 1000) / 1000);
        // Stock went down by what was sold and up by what came back (against the same shop seeded without sales),
        // and the per-item totals saw the quantities sold less what came back.
        ClientBackendFixture fresh;
        QVERIFY(fresh.started);
        const localbackend::DemoShop plain = fresh.server->seedDemo();
        // For every item sold, two sums are checked. The yearly (lfst) item sales, summed over
        // their rows, must equal the units sold minus the units returned. Stock must equal the
        // plain stock minus the units sold plus the units returned.
        for (auto it = sold.constBegin(); it != sold.constEnd(); ++it) {
            const double before
                = fresh.server->rows("all_client_data", { { "owner_uid", plain.uid }, { "item_id", it.key() } })
                      .first()
                      .toObject()
                      .value("htl")
                      .toDouble();
            const QJsonObject item
                = m_backend->rows("all_client_data", { { "owner_uid", m_shop.uid }, { "item_id", it.key() } })
                      .first()
                      .toObject();
            double lfst = 0;
            for (const QJsonValue& r :
                 m_backend->rows("lfst_item_sell", { { "owner_uid", m_shop.uid }, { "item_id", it.key() } }))
                lfst += r.toObject().value("qty").toDouble();
            QCOMPARE(lfst, it.value() - returned.value(it.key()));
            QCOMPARE(item.value("htl").toDouble(), before - it.value() + returned.value(it.key()));
        }
        // The seeded sales leave at least one customer with a person due row.
        QVERIFY(!m_backend->rows("customer_due", { { "uid", m_shop.uid }, { "customer", "person" } }).isEmpty());
        const QJsonArray counted
            = m_backend->rows("total_other_record", { { "owner_uid", m_shop.uid }, { "chart", "chart_counta" } });
        // The chart_counta counter's cnth equals the number of sale headers as well.
        QCOMPARE(counted.first().toObject().value("cnth").toDouble(), double(headers.size()));
    }

    // One unit of a two-line memo comes back. The test checks the stock, the return row's figures,
    // the per-period item sales and the chart totals, and that a repeat under the same key changes
    // nothing.
    void returnGivesStockBackWritesRowsAndCountsOnce()
    {
        // saleArgs for 2 items: sub total 440, discount 40, payable 400, paid 384.5, due 15.5.
        // Each line is 2 units at buy 150, MRP 220, sell 200.
        const QStringList items = demoItems(2);
        QCOMPARE(call(m_client, "save_sell_history_and_memo", saleArgs("RT-00001", items)), QString());
        // The memo's totals, as the counter sends them after its save: every line of it.
        QJsonArray counted;
        for (int i = 0; i < items.size(); ++i)
            counted.append(QJsonObject { { "item_id", items.at(i) },
                                         { "name", QString("Line l%1").arg(i) },
                                         { "qty", 2 },
                                         { "bby", 150 },
                                         { "bmp", 220 },
                                         { "csp", 200 },
                                         { "sell_date", "2025-03-04" },
                                         { "company_name", "Beximco" } });
        // Books the per-item day, month and year sales and the charts for the memo, as the counter
        // does after a save. The return must take from these figures.
        QCOMPARE(call(m_client, "apply_company_itemdaymonthlfst_amount_updates",
                      { { "p_items", counted },
                        { "p_byp", 300 },
                        { "p_mrp", 440 },
                        { "p_csp", 400 },
                        { "p_today", "2025-03-04" } }),
                 QString());
        // Values before the return, for comparing deltas. The charts may already hold values from
        // other bookings.
        const double stockBefore = stock(items.at(0));
        const double otherBefore = stock(items.at(1));
        const double refundsBefore = total("chartc", "cntg");
        const double returnsBefore = total("product", "cnta");

        // One unit of line l0: R = 100, line price 100 − 20 = 80, due 0, so refund 100 and rd 80.
        // The key lets a repeat of this call be recognised.
        QJsonObject args = returnArgs("RT-00001", { returnLine(items.at(0), "l0", 1) });
        args.insert("p_idempotency_key", "return-key-1");
        const QJsonObject done = answer(m_client, "process_return_transaction_from_memo", args).toObject();
        // The return memo's id is the sold memo's id with 'r' appended.
        QCOMPARE(done.value("return_memo_id").toString(), QString("RT-00001r"));
        QCOMPARE(stock(items.at(0)), stockBefore + 1);
        // Only the returned item's stock changes, going up by the 1 unit.
        QCOMPARE(stock(items.at(1)), otherBefore);
        const QJsonArray rows
            = m_backend->rows("sell_history", { { "woner_uid", m_shop.uid }, { "memo_id", "RT-00001r" } });
        QCOMPARE(rows.size(), 1);
        const QJsonObject row = rows.first().toObject();
        QCOMPARE(row.value("item_id").toString(), items.at(0));
        QCOMPARE(row.value("ans").toString(), QString("Line l0"));
        QCOMPARE(row.value("aqn").toDouble(), 1.0);
        // The row keeps the returned line's own figures from returnLine(…, 1): buy 75, MRP 110 and
        // price 80.
        QCOMPARE(row.value("bby").toDouble(), 75.0);
        QCOMPARE(row.value("bmp").toDouble(), 110.0);
        QCOMPARE(row.value("csp").toDouble(), 80.0);
        QCOMPARE(row.value("snm").toString(), QString("owner"));
        // history_date is taken from the return's p_date_time (2025-03-05), not from the memo's
        // day.
        QCOMPARE(row.value("history_date").toString(), QString("2025-03-05"));
        // Nobody owes the memo's due on the books (no due record of it): the return settles none and refunds the
        // goods, and the memo keeps owing its due, which its record may still put on the customer; its figures are
        // the server's, whatever the page sent.
        QCOMPARE(row.value("due").toDouble(), 15.5);
        // 440 − 80 − 10 = 350. The other checks follow the same way: discount 40 − 10 = 30,
        // payable 350 − 30 = 320, paid 384.5 − 80 = 304.5. The memo's 15.5 due is unchanged.
        QCOMPARE(row.value("sub_total").toDouble(), 350.0); // 440 - 80 returned - 10 of line discount
        QCOMPARE(row.value("disc").toDouble(), 30.0); // 40 less the returned line's 10
        QCOMPARE(row.value("payable").toDouble(), 320.0);
        QCOMPARE(row.value("paid").toDouble(), 304.5); // 384.5 less the refund of 80
        // The returned unit comes off the item's sales of the memo's day, month and year.
        const auto itemSales = [&](const char* table, const char* bucket, const QString& period) {
            return m_backend
                ->rows(table, { { "owner_uid", m_shop.uid }, { bucket, period }, { "item_id", items.at(0) } })
                .first()
                .toObject();
        };
        // Month sales of item 0 drop from 2 units to 1, and its sell price total from 200 to 200 −
        // 80 = 120.
        QCOMPARE(itemSales("month_item_sell", "sell_month", "2025-03").value("qty").toDouble(), 1.0);
        QCOMPARE(itemSales("month_item_sell", "sell_month", "2025-03").value("csp").toDouble(), 120.0);
        // Year sales drop the same way, to 1 unit and MRP 220 − 110 = 110.
        QCOMPARE(itemSales("lfst_item_sell", "sell_lfst", "2025").value("qty").toDouble(), 1.0);
        QCOMPARE(itemSales("lfst_item_sell", "sell_lfst", "2025").value("bmp").toDouble(), 110.0);
        // The day may hold more than one row for the item, so the quantities are summed before
        // comparing.
        double dayQty = 0;
        for (const QJsonValue& v : m_backend->rows(
                 "day_item_sell",
                 { { "owner_uid", m_shop.uid }, { "sell_date", "2025-03-04" }, { "item_id", items.at(0) } }))
            dayQty += v.toObject().value("qty").toDouble();
        QCOMPARE(dayQty, 1.0);
        // chartc's totals carry the return's buy 75, MRP 110 and price 80. Its cntg grows by the
        // 80 refunded against the memo.
        QCOMPARE(total("chartc", "cnta"), 75.0);
        QCOMPARE(total("chartc", "cntb"), 110.0);
        QCOMPARE(total("chartc", "cntc"), 80.0);
        QCOMPARE(total("chartc", "cntg"), refundsBefore + 80);
        QCOMPARE(total("chart_countb", "cnth"), 1.0);
        // The product chart's cnta counts one more unit returned.
        QCOMPARE(total("product", "cnta"), returnsBefore + 1);
        // The return's own day (2025-03-05) books the 80 in chartc's daily record.
        const QJsonArray day
            = m_backend->rows("daily_other_record",
                              { { "owner_uid", m_shop.uid }, { "chart", "chartc" }, { "record_date", "2025-03-05" } });
        QCOMPARE(day.first().toObject().value("cntc").toDouble(), 80.0);

        // The same call again (its answer lost on the way) is answered as done and changes nothing.
        QCOMPARE(answer(m_client, "process_return_transaction_from_memo", args).toObject().value("status").toString(),
                 QString("already_applied"));
        QCOMPARE(stock(items.at(0)), stockBefore + 1);
        QCOMPARE(total("product", "cnta"), returnsBefore + 1);
        QCOMPARE(itemSales("month_item_sell", "sell_month", "2025-03").value("qty").toDouble(), 1.0);
    }

    // Each row is a return that must be refused with the given text fragment, on a fresh memo
    // RT-00002 of two lines of 2 units.
    void returnRefusals_data()
    {
        QTest::addColumn<QString>("memoId");
        QTest::addColumn<QString>("history");
        QTest::addColumn<double>("qty");
        QTest::addColumn<QString>("error");
        // A memo id ending in 'r' is a return memo and cannot itself be returned.
        QTest::newRow("return memo") << "RT-00002r"
                                     << "l0" << 1.0 << "Return memo is not allowed: RT-00002r";
        QTest::newRow("unknown memo") << "RT-09999"
                                      << "l0" << 1.0 << "Memo not found: RT-09999";
        QTest::newRow("line not on memo") << "RT-00002"
                                          << "l9" << 1.0 << "Item is not on memo RT-00002: l9";
        // 2.5 units asked back from a line that sold only 2.
        QTest::newRow("above sold") << "RT-00002"
                                    << "l0" << 2.5 << "exceeds what is left of Line l0";
        // A zero quantity is refused before any figure is checked.
        QTest::newRow("zero") << "RT-00002"
                              << "l0" << 0.0 << "Return quantity must be above 0";
    }

    void returnRefusals()
    {
        QFETCH(QString, memoId);
        QFETCH(QString, history);
        QFETCH(double, qty);
        QFETCH(QString, error);
        // Every row sells RT-00002 first, so only the memo id, history id and quantity vary
        // between rows.
        const QStringList items = demoItems(2);
        QCOMPARE(call(m_client, "save_sell_history_and_memo", saleArgs("RT-00002", items)), QString());
        const double before = stock(items.at(0));
        const QString refused = call(m_client, "process_return_transaction_from_memo",
                                     returnArgs(memoId, { returnLine(items.at(0), history, qty) }));
        // The refusal text must contain the row's fragment. The stock stays the same and no return
        // row RT-00002r exists.
        QVERIFY2(refused.contains(error), qPrintable(refused));
        QCOMPARE(stock(items.at(0)), before);
        QVERIFY(m_backend->rows("sell_history", { { "woner_uid", m_shop.uid }, { "memo_id", "RT-00002r" } }).isEmpty());
    }

    // Checks that each return is measured against what earlier returns left of a line, that lines
    // are summed within one call, and that the memo is scoped to its owner.
    void laterReturnsSeeWhatIsLeftOfEachLine()
    {
        const QStringList items = demoItems(2);
        QCOMPARE(call(m_client, "save_sell_history_and_memo", saleArgs("RT-00003", items)), QString());
        const double before = stock(items.at(1));
        // 1.5 of the 2 units of line l1 come back.
        QCOMPARE(call(m_client, "process_return_transaction_from_memo",
                      returnArgs("RT-00003", { returnLine(items.at(1), "l1", 1.5) })),
                 QString());
        // 0.5 is left of the line: 1 more is refused, also when split over two lines of one call.
        QVERIFY(call(m_client, "process_return_transaction_from_memo",
                     returnArgs("RT-00003", { returnLine(items.at(1), "l1", 1) }))
                    .contains("Left: 0.5"));
        // 0.3 + 0.3 = 0.6 of the same line in one call exceeds the 0.5 left, so the lines of one
        // call are summed before the check.
        QVERIFY(call(m_client, "process_return_transaction_from_memo",
                     returnArgs("RT-00003", { returnLine(items.at(1), "l1", 0.3), returnLine(items.at(1), "l1", 0.3) }))
                    .contains("exceeds"));
        // The last 0.5 of l1 together with all 2 units of l0 go through in one call.
        QCOMPARE(call(m_client, "process_return_transaction_from_memo",
                      returnArgs("RT-00003", { returnLine(items.at(1), "l1", 0.5), returnLine(items.at(0), "l0", 2) })),
                 QString());
        // Item 1's stock is up by 1.5 + 0.5 = 2.
        QCOMPARE(stock(items.at(1)), before + 2);
        // The first return wrote one row and the second wrote one row per line (l1 and l0), so
        // three return rows in all.
        QCOMPARE(m_backend->rows("sell_history", { { "woner_uid", m_shop.uid }, { "memo_id", "RT-00003r" } }).size(),
                 3);
        // Nothing is left of l0 after returning its 2 units, so even 0.001 is refused.
        QVERIFY(call(m_client, "process_return_transaction_from_memo",
                     returnArgs("RT-00003", { returnLine(items.at(0), "l0", 0.001) }))
                    .contains("Left: 0"));
        // Another account cannot return this account's memo.
        SupabaseClient* other = m_fx->client("other");
        m_fx->signedIn(other, "other@example.com");
        // Under another account the memo is not found at all, so the refusal does not reveal that
        // it exists.
        QVERIFY(call(other, "process_return_transaction_from_memo",
                     returnArgs("RT-00003", { returnLine(items.at(1), "l1", 0.1) }))
                    .contains("Memo not found"));
    }

    // Checks that a return's p_due must equal the due the memo still owes: first the whole 15.5,
    // then 0 once a return has collected it.
    void aReturnCollectsOnlyTheDueStillOwed()
    {
        const QStringList items = demoItems(1);
        // One line of 2 units: sub total 220, discount 20, payable 200, paid 184.5, due 15.5. The
        // due record then puts 15.5 on customer 01711.
        QCOMPARE(call(m_client, "save_sell_history_and_memo", saleArgs("RT-00006", items)), QString()); // due 15.5
        QCOMPARE(call(m_client, "save_customer_due_record", customerDueArgs("01711", 0, 15.5)), QString());
        const double before = stock(items.at(0));
        const auto returnRows = [&] {
            return m_backend->rows("sell_history", { { "woner_uid", m_shop.uid }, { "memo_id", "RT-00006r" } });
        };
        // The return settles the memo's due, no more and no less: a page that shows other figures is refused.
        for (const double due : { 20.0, 0.0 }) {
            QJsonObject other = returnArgs("RT-00006", { returnLine(items.at(0), "l0", 1) }, due);
            const QString refused = call(m_client, "process_return_transaction_from_memo", other);
            QVERIFY2(refused.contains("The due this return settles on memo RT-00006 is 15.50"), qPrintable(refused));
        }
        QVERIFY(returnRows().isEmpty());

        // The first return collects the whole due: R 100, refund 80, so the line's price falls by 100 - 15.5 - 80.
        QJsonObject line = returnLine(items.at(0), "l0", 1);
        line.insert("fcsp", 95.5);
        QJsonObject first = returnArgs("RT-00006", { line }, 15.5);
        first.insert("p_idempotency_key", "due-key-1");
        QCOMPARE(call(m_client, "process_return_transaction_from_memo", first), QString());

        // A page that missed it works from the memo's due again: refused, nothing written.
        QJsonObject stale = returnArgs("RT-00006", { returnLine(items.at(0), "l0", 0.5) }, 15.5);
        const QString refused = call(m_client, "process_return_transaction_from_memo", stale);
        // After the first return the memo owes 0.00, so the stale call is refused. Still one
        // return row and 1 unit of stock back.
        QVERIFY2(refused.contains("The due this return settles on memo RT-00006 is 0.00"), qPrintable(refused));
        QCOMPARE(returnRows().size(), 1);
        QCOMPARE(stock(items.at(0)), before + 1);

        // The first return repeated under its key is still answered as done.
        QCOMPARE(answer(m_client, "process_return_transaction_from_memo", first).toObject().value("status").toString(),
                 QString("already_applied"));
        // With the due still owed (none) the second return goes through.
        QCOMPARE(call(m_client, "process_return_transaction_from_memo",
                      returnArgs("RT-00006", { returnLine(items.at(0), "l0", 0.5) })),
                 QString());
        QCOMPARE(returnRows().size(), 2);
        QCOMPARE(stock(items.at(0)), before + 1.5);
    }

    // Sale 8.20, paid 5, due 3.20; the customer pays the 3.20 at Customers/Due. A return of one line then settles
    // no due: the customer owes none, the day's dues collected count the 3.20 once, and the memo owes nothing.
    void aDueTheCustomerPaidElsewhereIsNotCollectedAgain()
    {
        // Sale of one line of 2 units priced down to 8.2: buy 6, MRP 8.2, sell 8.2, paid 5, due
        // 3.2.
        const QString itemId = demoItems(1).first();
        const QString mobile = "01933";
        QJsonObject sale = saleArgs("PE-00001", { itemId });
        QJsonArray lines = sale.value("p_items").toArray();
        QJsonObject l = lines.first().toObject();
        // The new figures are written into a copy of the first line and put back into the array,
        // because QJsonArray hands out values, not references.
        for (const auto& [name, value] : { std::pair { "bby", 6.0 }, { "bmp", 8.2 }, { "csp", 8.2 } })
            l.insert(QLatin1String(name), value);
        lines.replace(0, l);
        for (const auto& [name, value] : { std::pair { "p_sub_total", "8.2" },
                                           { "p_disc", "0.0" },
                                           { "p_prev_due", "0.0" },
                                           { "p_payable", "8.2" },
                                           { "p_paid", "5.0" },
                                           { "p_due", "3.2" } })
            sale.insert(QLatin1String(name), value);
        sale.insert("p_items", lines);
        sale.insert("p_mobile", mobile);
        QCOMPARE(call(m_client, "save_sell_history_and_memo", sale), QString());
        QCOMPARE(call(m_client, "save_customer_due_record", customerDueArgs(mobile, 0, 3.2)), QString());
        // The customer pays the whole 3.2 at the due screen, so the person due drops to 0.
        QCOMPARE(call(m_client, "customer_due_action",
                      { { "p_mobile", mobile },
                        { "p_amount", 3.2 },
                        { "p_action", "collect" },
                        { "p_record_date", "2025-03-05" },
                        { "p_record_date_time", "2025-03-05 / 09:00 AM" },
                        { "p_perform_by", "owner" } }),
                 QString());
        QCOMPARE(customerDue(mobile), 0.0);
        const double collectedBefore = total("chartb", "cntg");

        // Half the sale back: 1 unit at price 4.1. Claiming the 3.2 due makes the refund 4.1 − 3.2
        // = 0.9.
        QJsonObject back = returnArgs("PE-00001",
                                      { QJsonObject { { "final_item_id", itemId },
                                                      { "final_history_id", "l0" },
                                                      { "item_date", "2025-03-04" },
                                                      { "nqty", 1 },
                                                      { "nbby", 3 },
                                                      { "nbmp", 4.1 },
                                                      { "fcsp", 4.1 } } },
                                      3.2);
        back.insert("p_rf", 0.9);
        const QString refused = call(m_client, "process_return_transaction_from_memo", back);
        // The memo's due was paid elsewhere, so the return settles 0.00 and the call is refused
        // with nothing written.
        QVERIFY2(refused.contains("The due this return settles on memo PE-00001 is 0.00"), qPrintable(refused));
        QVERIFY(m_backend->rows("sell_history", { { "woner_uid", m_shop.uid }, { "memo_id", "PE-00001r" } }).isEmpty());

        // The same line with due 0. p_rf is set to the line's 4.1, because returnArgs otherwise
        // prices each unit at 100.
        back = returnArgs("PE-00001", back.value("p_items").toArray());
        back.insert("p_rf", 4.1);
        const QJsonObject done = answer(m_client, "process_return_transaction_from_memo", back).toObject();
        // Nothing is collected: the day's collected dues (chartb cntg) stay as they were and the
        // customer still owes 0.
        QCOMPARE(done.value("due_collected").toDouble(), 0.0);
        QCOMPARE(total("chartb", "cntg"), collectedBefore);
        QCOMPARE(customerDue(mobile), 0.0);
        // The memo as it stands after the return: 4.10 kept, paid (5 + 3.20 - 4.10), nothing owed.
        const QJsonObject row
            = m_backend->rows("sell_history", { { "woner_uid", m_shop.uid }, { "memo_id", "PE-00001r" } })
                  .first()
                  .toObject();
        // Payable 8.2 − 4.1 = 4.1. Paid 5 + 3.2 − 4.1 = 4.1, so no due is left.
        QCOMPARE(row.value("payable").toDouble(), 4.1);
        QCOMPARE(row.value("paid").toDouble(), 4.1);
        QCOMPARE(row.value("due").toDouble(), 0.0);
        QCOMPARE(row.value("sub_total").toDouble(), 4.1);
    }

    // Checks that a negative line value refuses the call, and that the same line named twice in
    // one call is written as one summed row.
    void aLineTwiceIsOneRowAndNegativeValuesAreRefused()
    {
        const QStringList items = demoItems(1);
        QCOMPARE(call(m_client, "save_sell_history_and_memo", saleArgs("RT-00004", items)), QString());
        const double before = stock(items.at(0));
        const double pricesBefore = total("chartc", "cntc");
        QJsonObject negative = returnLine(items.at(0), "l0", 1);
        // Line price −1. returnArgs would already send rd and final price as max(0, −1) = 0, and
        // both are set to 0 here as well.
        negative.insert("fcsp", -1);
        QJsonObject refusedArgs = returnArgs("RT-00004", { negative });
        refusedArgs.insert("p_rd", 0);
        refusedArgs.insert("p_final_return_price", 0);
        QVERIFY(call(m_client, "process_return_transaction_from_memo", refusedArgs)
                    .contains("Return values must not be negative: l0"));
        // The refused call leaves chartc's price total as it was.
        QCOMPARE(total("chartc", "cntc"), pricesBefore);

        // 0.5 and 1 unit of l0 in one call. The prices are 100 × 0.5 − 20 = 30 and 80.
        QCOMPARE(call(m_client, "process_return_transaction_from_memo",
                      returnArgs("RT-00004", { returnLine(items.at(0), "l0", 0.5), returnLine(items.at(0), "l0", 1) })),
                 QString());
        const QJsonArray rows
            = m_backend->rows("sell_history", { { "woner_uid", m_shop.uid }, { "memo_id", "RT-00004r" } });
        // One row for the line, with quantity 0.5 + 1 = 1.5 and price 30 + 80 = 110.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().toObject().value("aqn").toDouble(), 1.5);
        QCOMPARE(rows.first().toObject().value("csp").toDouble(), 110.0);
        QCOMPARE(stock(items.at(0)), before + 1.5);
        // Of l0's 2 units, 0.5 are left, so 1 more is refused.
        QVERIFY(call(m_client, "process_return_transaction_from_memo",
                     returnArgs("RT-00004", { returnLine(items.at(0), "l0", 1) }))
                    .contains("Left: 0.5"));
    }

    // Sale 80, paid 50, due 30; the whole sale comes back with 20 refunded, which settles the 30. The drawer keeps
    // 30, and so do the cash box, the server's memo and the customer's due.
    void aReturnThatSettlesTheDueAgreesWithTheDrawer()
    {
        // The dashboard card of March 2025 before the sale. The cash box, dues collected and net
        // sales are compared as deltas from it.
        const QString itemId = demoItems(1).first();
        const DashboardCardData before = monthCard();
        const QJsonObject line { { "item_id", itemId },
                                 { "history_id", "d0" },
                                 { "sell_date", "2025-03-04" },
                                 { "name", "Napa" },
                                 { "company", "Beximco" },
                                 { "qty", 1 },
                                 { "bby", 60 },
                                 { "bmp", 80 },
                                 { "csp", 80 },
                                 { "snm", "owner" } };
        // One unit sold for 80 to 01922 with 50 paid and 30 due. The figures are sent as text, as
        // the counter sends them.
        QCOMPARE(call(m_client, "save_sell_history_and_memo",
                      { { "p_items", QJsonArray { line } },
                        { "p_memo_id", "DC-00001" },
                        { "p_adj_date", "" },
                        { "p_sub_total", "80.0" },
                        { "p_disc", "0.0" },
                        { "p_prev_due", "0.0" },
                        { "p_payable", "80.0" },
                        { "p_paid", "50.0" },
                        { "p_due", "30.0" },
                        { "p_mobile", "01922" },
                        { "p_name", "Karim" },
                        { "p_date_time", "04-03-2025 10:15 PM" } }),
                 QString());
        // Books the sale into the day, month and year item sales and the charts. tp and sfx are
        // passed on the line.
        QCOMPARE(call(m_client, "apply_company_itemdaymonthlfst_amount_updates",
                      { { "p_items",
                          QJsonArray { QJsonObject { { "item_id", itemId },
                                                     { "name", "Napa" },
                                                     { "qty", 1 },
                                                     { "bby", 60 },
                                                     { "bmp", 80 },
                                                     { "csp", 80 },
                                                     { "sell_date", "2025-03-04" },
                                                     { "company_name", "Beximco" },
                                                     { "tp", 80 },
                                                     { "sfx", 60 } } } },
                        { "p_byp", 60 },
                        { "p_mrp", 80 },
                        { "p_csp", 80 },
                        { "p_today", "2025-03-04" } }),
                 QString());
        QCOMPARE(call(m_client, "save_customer_due_record", customerDueArgs("01922", 0, 30)), QString());
        // Only the 50 paid reaches the cash box.
        QCOMPARE(monthCard().cashBox - before.cashBox, 50.0);

        // The whole unit comes back at price 50. That is R 80 − D 30, so with refund rd = 50 − 30
        // = 20 the drawer keeps 30.
        QJsonObject back = returnArgs("DC-00001",
                                      { QJsonObject { { "final_item_id", itemId },
                                                      { "final_history_id", "d0" },
                                                      { "name", "Napa" },
                                                      { "item_date", "2025-03-04" },
                                                      { "company", "Beximco" },
                                                      { "nqty", 1 },
                                                      { "nbby", 60 },
                                                      { "nbmp", 80 },
                                                      { "fcsp", 50 },
                                                      { "ndisc", 0 } } });
        // Every figure is set by hand, because returnArgs assumes its own 100-per-unit lines. rf
        // 50 = 80 − 30, final price 50, due 30 collected in full, new due 0.
        for (const auto& [name, value] : { std::pair { "p_tnbby", 60 },
                                           { "p_tnbmp", 80 },
                                           { "p_rf", 50 },
                                           { "p_rd", 20 },
                                           { "p_uprice", 30 },
                                           { "p_udisc", 0 },
                                           { "p_upay", 30 },
                                           { "p_upaid", 0 },
                                           { "p_udue", 0 },
                                           { "p_final_return_price", 50 },
                                           { "p_ndisc", 0 },
                                           { "p_due", 30 },
                                           { "p_due_collect", 30 },
                                           { "p_new_due", 0 } })
            back.insert(QLatin1String(name), value);
        back.insert("p_mobile", "01922");
        const QJsonObject done = answer(m_client, "process_return_transaction_from_memo", back).toObject();
        // Of the 30 due, all 30 are collected. The cash box rises by 30 (30 collected, and the 20
        // refund is taken out of the 50 line price), and so do the dues collected.
        QCOMPARE(done.value("due_collected").toDouble(), 30.0);
        const DashboardCardData after = monthCard();
        QCOMPARE(after.cashBox - before.cashBox, 30.0);
        QCOMPARE(after.dcl - before.dcl, 30.0);
        // Net sales grow by 30: the 80 sold less the 50 the return took back.
        QCOMPARE(after.netSales - before.netSales, 30.0);
        QCOMPARE(answer(m_client, "get_sell_history_memo_by_id", { { "p_memo_id", "DC-00001" } })
                     .toObject()
                     .value("due")
                     .toDouble(),
                 0.0);
        // The return took what it collected off the customer's due at once: a collection that follows sees none.
        QCOMPARE(customerDue("01922"), 0.0);

        // Another memo's due record made the customer's due 100 meanwhile. The return's record is for the 30 the
        // return collected, and only records it: the due stays as it stands.
        m_backend->insertRow("sell_history",
                             { { "woner_uid", m_shop.uid },
                               { "memo_id", "DC-00002" },
                               { "item_id", itemId },
                               { "history_id", "d9" },
                               { "sell_date", "2025-03-05" },
                               { "aqn", 1 },
                               { "sub_total", 100 },
                               { "prev_due", 30 },
                               { "payable", 130 },
                               { "paid", 0 },
                               { "due", 130 },
                               { "mobile", "01922" } });
        QCOMPARE(call(m_client, "save_customer_due_record", customerDueArgs("01922", 30, 130)), QString());
        // The return's due record says 30 → 0, which is the 30 the return collected. The key makes
        // a lost answer safe to send again.
        QJsonObject record { { "p_mobile", "01922" },
                             { "p_customer_name", "Karim" },
                             { "p_previous_due", 30 },
                             { "p_current_due", 0 },
                             { "p_record_text", "Sell Return - Due Collect\nMemo ID: DC-00001\n\nReturned Items:\n" },
                             { "p_perform_by", "owner" },
                             { "p_record_date_time", "2025-03-05 / 10:30 AM" },
                             { "p_idempotency_key", "due-return-1" } };
        QCOMPARE(customerDue("01922"), 100.0);
        const QJsonObject unrecorded = books();
        // Records for 2000 → 0 and 100 → 0 do not match the 30 collected, so both are refused even
        // without a key, and the books stay the same.
        for (const auto& [previous, current] : { std::pair { 2000.0, 0.0 }, std::pair { 100.0, 0.0 } }) {
            QJsonObject other = record;
            other.insert("p_previous_due", previous);
            other.insert("p_current_due", current);
            other.remove("p_idempotency_key");
            const QString refused = call(m_client, "save_customer_due_return_record", other);
            QVERIFY2(refused.contains("The record is not for the due a return of memo DC-00001 collected. Due "
                                      "collected: 30.00"),
                     qPrintable(refused));
        }
        QCOMPARE(books(), unrecorded);
        // The matching record only writes the history entry, because the return already lowered
        // the due. The customer still owes 100.
        QCOMPARE(call(m_client, "save_customer_due_return_record", record), QString());
        QCOMPARE(customerDue("01922"), 100.0);
        QCOMPARE(call(m_client, "save_customer_due_return_record", record), QString()); // its answer was lost
        QCOMPARE(customerDue("01922"), 100.0);
        // The newest entry in the record row's buy_hist holds the text, date and performer that
        // were sent.
        const QJsonObject last
            = m_backend
                  ->rows("customer_due", { { "uid", m_shop.uid }, { "customer", "record" }, { "mobile", "01922" } })
                  .first()
                  .toObject()
                  .value("buy_hist")
                  .toArray()
                  .last()
                  .toObject();
        QCOMPARE(last.value("record").toString(), record.value("p_record_text").toString());
        QCOMPARE(last.value("date").toString(), QString("2025-03-05 / 10:30 AM"));
        QCOMPARE(last.value("perform").toString(), QString("owner"));
        // What the return collected is taken off once, also under another key.
        record.remove("p_idempotency_key");
        QVERIFY(call(m_client, "save_customer_due_return_record", record).contains("No due collected"));
        QCOMPARE(customerDue("01922"), 100.0);
    }

    // A return settled the due a sale's record put on the customer: taking that record back would let the customer
    // off the same due twice.
    void aSalesDueRecordStaysOnceAReturnSettledItsDue()
    {
        // Sale RV-00001 leaves 15.5 due. Its due record is saved under key "rv:due" so that
        // revert_checkout_step can name it.
        const QStringList items = demoItems(1);
        QCOMPARE(call(m_client, "save_sell_history_and_memo", saleArgs("RV-00001", items)), QString()); // due 15.5
        QJsonObject record = customerDueArgs("01711", 0, 15.5);
        record.insert("p_idempotency_key", "rv:due");
        QCOMPARE(call(m_client, "save_customer_due_record", record), QString());
        // The return collects the full 15.5, so the customer owes 0.
        QCOMPARE(call(m_client, "process_return_transaction_from_memo",
                      returnArgs("RV-00001", { returnLine(items.at(0), "l0", 1) }, 15.5)),
                 QString());
        QCOMPARE(customerDue("01711"), 0.0);
        const QJsonObject before = books();
        // Reverting the sale's due record now would give the 15.5 back a second time. It is
        // refused and the books stay the same.
        const QString refused = call(m_client, "revert_checkout_step", { { "p_idempotency_key", "rv:due" } });
        QVERIFY2(refused.contains("A return of memo RV-00001 settled its due"), qPrintable(refused));
        QCOMPARE(books(), before);
    }

    // A return a server before this one made (it left the customer's due to the return's due record, and kept no
    // list of its returns) whose due record was still to come: the record lowers the customer's due by what the
    // return collected, once. Return rows no return step made are no return.
    void aReturnMadeBeforeTheListKeepsItsDueToItsRecord()
    {
        // The return is made normally first, and the state left behind is then rewound by hand.
        const QStringList items = demoItems(1);
        QCOMPARE(call(m_client, "save_sell_history_and_memo", saleArgs("OL-00001", items)), QString()); // due 15.5
        QCOMPARE(call(m_client, "save_customer_due_record", customerDueArgs("01711", 0, 15.5)), QString());
        QJsonObject back = returnArgs("OL-00001", { returnLine(items.at(0), "l0", 1) }, 15.5);
        back.insert("p_idempotency_key", "old-return");
        QCOMPARE(call(m_client, "process_return_transaction_from_memo", back), QString());
        // As the earlier server left it: no list entry, a key whose effect names no return number, the due untaken.
        m_backend->store().deleteRows("sales_return_due", { { "owner_uid", m_shop.uid } });
        const QJsonObject key { { "owner_uid", m_shop.uid }, { "step_key", "old-return" } };
        QJsonObject effect = m_backend->rows("applied_step_key", key).first().toObject().value("effect").toObject();
        effect.remove("return_no");
        m_backend->store().updateRows("applied_step_key", key, { { "effect", effect } });
        m_backend->updateRows("customer_due",
                              { { "uid", m_shop.uid }, { "customer", "person" }, { "mobile", "01711" } },
                              { { "amount", 15.5 } });

        QJsonObject record { { "p_mobile", "01711" },
                             { "p_customer_name", "Rahim" },
                             { "p_previous_due", 15.5 },
                             { "p_current_due", 0 },
                             { "p_record_text", "Sell Return - Due Collect\nMemo ID: OL-00001\n" },
                             { "p_perform_by", "owner" },
                             { "p_record_date_time", "2025-03-05 / 10:30 AM" } };
        // The record of 15.5 → 0 lowers the customer's due to 0 this time, and a second record
        // finds nothing left to collect.
        QCOMPARE(call(m_client, "save_customer_due_return_record", record), QString());
        QCOMPARE(customerDue("01711"), 0.0);
        QVERIFY(call(m_client, "save_customer_due_return_record", record).contains("No due collected"));

        // Without the key of a return step behind them, the same rows are no return.
        m_backend->store().deleteRows("applied_step_key", key);
        m_backend->updateRows("customer_due",
                              { { "uid", m_shop.uid }, { "customer", "record" }, { "mobile", "01711" } },
                              { { "buy_hist", QJsonArray() } });
        m_backend->updateRows("customer_due",
                              { { "uid", m_shop.uid }, { "customer", "person" }, { "mobile", "01711" } },
                              { { "amount", 15.5 } });
        QVERIFY(call(m_client, "save_customer_due_return_record", record).contains("No due collected"));
        QCOMPARE(customerDue("01711"), 15.5);
    }

    // Each row names a procedure, a set of argument overrides, line overrides and the expected
    // fragment of the refusal. Every call must be refused and leave every booked table as it was.
    void hostileCallsLeaveTheBooksUnchanged_data()
    {
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QJsonObject>("args"); // over a valid call's arguments
        QTest::addColumn<QJsonObject>("line"); // over its returned line
        QTest::addColumn<QString>("error");
        const QString ret = "process_return_transaction_from_memo";
        const QString due = "save_customer_due_return_record";
        // A unit of line l0 sold for 200 / 2 = 100, so a line price of 1000000 exceeds it.
        QTest::newRow("price above what the line sold for")
            << ret << QJsonObject {} << QJsonObject { { "fcsp", 1000000 } }
            << "exceeds what it sold for on memo HX-00001. Sold for: 100";
        QTest::newRow("refund above the return price")
            << ret << QJsonObject { { "p_rd", 5000000 } } << QJsonObject {}
            << "Refund exceeds the return price on memo HX-00001. Return price: 100";
        QTest::newRow("negative refund") << ret << QJsonObject { { "p_rd", -5 } } << QJsonObject {}
                                         << "p_rd must be a number not below 0";
        // 1e300 and a 20-digit string are both refused as too large for the numeric field.
        QTest::newRow("refund of 1e300") << ret << QJsonObject { { "p_rd", 1e300 } } << QJsonObject {}
                                         << "numeric field overflow: p_rd";
        QTest::newRow("refund of twenty digits") << ret << QJsonObject { { "p_rd", "12345678901234567890" } }
                                                 << QJsonObject {} << "numeric field overflow: p_rd";
        // The memo owes 15.5, so a due of 20 is refused.
        QTest::newRow("due above the memo's") << ret << QJsonObject { { "p_due", 20 } } << QJsonObject {}
                                              << "The due this return settles on memo HX-00001 is 15.50";
        // Goods sold on credit come back as cash: the due is left standing and the refund leaves the drawer.
        QTest::newRow("cash refund for goods sold on credit")
            << ret << QJsonObject { { "p_due", 0 }, { "p_due_collect", 0 }, { "p_rd", 80 }, { "p_rf", 100 } }
            << QJsonObject {} << "The due this return settles on memo HX-00001 is 15.50";
        // The valid refund is R − D = 100 − 15.5 = 84.5, so 100 does not match.
        QTest::newRow("refundable other than R - D") << ret << QJsonObject { { "p_rf", 100 } } << QJsonObject {}
                                                     << "Refundable does not match the return on memo HX-00001";
        QTest::newRow("new due made up") << ret << QJsonObject { { "p_new_due", 50 } } << QJsonObject {}
                                         << "New due does not match the return on memo HX-00001";
        // The line prices add up to 80, so a final return price of 100 does not match.
        QTest::newRow("final return price made up")
            << ret << QJsonObject { { "p_final_return_price", 100 } } << QJsonObject {}
            << "Final return price does not match the return on memo HX-00001. Final return price: 80.00";
        // A line priced 100 with nothing refunded: the return is worth only the due it settles.
        QTest::newRow("line price above the final return price")
            << ret << QJsonObject { { "p_rd", 0 }, { "p_final_return_price", 15.5 } } << QJsonObject { { "fcsp", 100 } }
            << "Returned prices do not add up to the final return price on memo HX-00001. Final return price: 15.5";
        QTest::newRow("negative due") << ret << QJsonObject { { "p_due", -1 } } << QJsonObject {}
                                      << "p_due must be a number not below 0";
        QTest::newRow("due collected beyond the due")
            << ret << QJsonObject { { "p_due", 15.5 }, { "p_due_collect", 1000 } } << QJsonObject {}
            << "Due collected does not match the return on memo HX-00001. Due collected: 15.5";
        QTest::newRow("due collected above the due")
            << ret << QJsonObject { { "p_due_collect", 30 } } << QJsonObject {} << "Due collected: 15.5";
        // fcsp 0 is applied to the line after the call's figures were built, so
        // p_final_return_price still says 80 and the sum no longer matches.
        QTest::newRow("return price hidden")
            << ret << QJsonObject {} << QJsonObject { { "fcsp", 0 } }
            << "Returned prices do not add up to the final return price on memo HX-00001. Final return price: 80";
        QTest::newRow("quantity of 1e300")
            << ret << QJsonObject {} << QJsonObject { { "nqty", 1e300 } } << "numeric field overflow: nqty";
        QTest::newRow("buy value not a number") << ret << QJsonObject {} << QJsonObject { { "nbby", "NaN" } }
                                                << "invalid input syntax for type numeric: \"nbby\"";
        // 30 February is no date, "junk" is no date, and year 2099 is outside the accepted range.
        QTest::newRow("return on a day that is none")
            << ret << QJsonObject { { "p_date_time", "2026-02-30T10:15:00.000" } } << QJsonObject {}
            << "invalid input syntax for type date: \"p_date_time\"";
        QTest::newRow("return dated junk") << ret << QJsonObject { { "p_date_time", "junk" } } << QJsonObject {}
                                           << "invalid input syntax for type date: \"p_date_time\"";
        QTest::newRow("return dated 2099") << ret << QJsonObject { { "p_date_time", "2099-01-01T10:15:00.000" } }
                                           << QJsonObject {} << "date/time field value out of range: \"p_date_time\"";
        // The due-record rows start from a 2000 → 0 record of HX-00001. No return has been made,
        // so nothing collected is left to record.
        QTest::newRow("due record with no return behind it")
            << due << QJsonObject {} << QJsonObject {}
            << "No due collected by a return of memo HX-00001 is left to record.";
        QTest::newRow("due record without a mobile")
            << due << QJsonObject { { "p_mobile", " " } } << QJsonObject {} << "Mobile number is required.";
        QTest::newRow("due record naming no memo") << due << QJsonObject { { "p_record_text", "Due Collect" } }
                                                   << QJsonObject {} << "must name the returned memo";
        // HX-00001 was sold to 01711, so a record for 01999 is refused.
        QTest::newRow("due record of another customer") << due << QJsonObject { { "p_mobile", "01999" } }
                                                        << QJsonObject {} << "Memo HX-00001 was not sold to 01999.";
        QTest::newRow("due record of 1e300") << due << QJsonObject { { "p_previous_due", 1e300 } } << QJsonObject {}
                                             << "numeric field overflow: p_previous_due";
        QTest::newRow("negative current due") << due << QJsonObject { { "p_current_due", -1300 } } << QJsonObject {}
                                              << "p_current_due must be a number not below 0";
    }

    // Builds a valid call for HX-00001 (a return of one unit settling the 15.5 due, or its due
    // record) and applies the row's overrides. The call must be refused and change nothing.
    void hostileCallsLeaveTheBooksUnchanged()
    {
        QFETCH(QString, procedure);
        QFETCH(QJsonObject, args);
        QFETCH(QJsonObject, line);
        QFETCH(QString, error);
        const QStringList items = demoItems(2);
        QCOMPARE(call(m_client, "save_sell_history_and_memo", saleArgs("HX-00001", items)), QString()); // due 15.5
        QCOMPARE(call(m_client, "save_customer_due_record", customerDueArgs("01711", 0, 15.5)), QString());
        QJsonObject returned = returnLine(items.at(0), "l0", 1);
        // The figures of the valid call; the line then carries the row's change alone.
        QJsonObject valid = returnArgs("HX-00001", { returned }, 15.5);
        for (auto it = line.constBegin(); it != line.constEnd(); ++it)
            returned.insert(it.key(), it.value());
        valid.insert("p_items", QJsonArray { returned });
        QJsonObject sent = procedure == "process_return_transaction_from_memo"
            ? valid
            : QJsonObject { { "p_mobile", "01711" },
                            { "p_customer_name", "Rahim" },
                            { "p_previous_due", 2000 },
                            { "p_current_due", 0 },
                            { "p_record_text", "Sell Return - Due Collect\nMemo ID: HX-00001\n" },
                            { "p_perform_by", "owner" },
                            { "p_record_date_time", "2025-03-05 / 10:30 AM" } };
        // Argument overrides replace the valid values key by key, and keys the call lacks are
        // added.
        for (auto it = args.constBegin(); it != args.constEnd(); ++it)
            sent.insert(it.key(), it.value());

        // A snapshot of all booked tables before the call, compared after it. The customer must
        // still owe the 15.5.
        const QJsonObject before = books();
        const QString refused = call(m_client, procedure.toLatin1().constData(), sent);
        QVERIFY2(refused.contains(error), qPrintable(refused));
        QCOMPARE(books(), before);
        QCOMPARE(customerDue("01711"), 15.5);
    }

    // Sale lines, returns and the per-item summary are paged by day, and each account reads only
    // its own rows.
    void historyPagesReadOneDayOfTheCallersRows()
    {
        // Six items sold twice on 2025-03-04 give 12 lines. HS-00003 sells one line on 2025-03-06,
        // and the return of HS-00001 falls on 2025-03-05.
        const QStringList items = demoItems(6);
        QCOMPARE(call(m_client, "save_sell_history_and_memo", saleArgs("HS-00001", items)), QString());
        QCOMPARE(call(m_client, "save_sell_history_and_memo", saleArgs("HS-00002", items)), QString());
        // A memo booked on another day: its lines are sold on that day.
        QJsonObject otherDay = saleArgs("HS-00003", items.mid(0, 1));
        otherDay.insert("p_date_time", "06-03-2025 10:15 PM");
        QCOMPARE(call(m_client, "save_sell_history_and_memo", otherDay), QString());
        SupabaseClient* other = m_fx->client("other");
        m_fx->signedIn(other, "other@example.com");
        QCOMPARE(call(other, "save_sell_history_and_memo", memoArgs("B-00001", { "b1" })), QString());
        QJsonObject back = returnArgs("HS-00001", { returnLine(items.at(0), "l0", 1) });
        back.insert("p_idempotency_key", "history-return");
        QCOMPARE(call(m_client, "process_return_transaction_from_memo", back), QString());

        const auto page = [this](const char* name, const QString& day, int offset, int limit = 10) {
            return answer(m_client, name, { { "p_selected_date", day }, { "p_offset", offset }, { "p_limit", limit } })
                .toArray();
        };
        // Sale lines, newest first, ten at a time: 12 lines of two memos, not the other account's nor other days'.
        const QJsonArray first = page("get_sell_history_all", "2025-03-04", 0);
        QCOMPARE(first.size(), 10);
        const QJsonObject newest = first.first().toObject();
        QCOMPARE(newest.value("memo_id").toString(), QString("HS-00002"));
        QCOMPARE(newest.value("ans").toString(), QString("Line l5"));
        QCOMPARE(newest.value("snm").toString(), QString("owner"));
        QCOMPARE(newest.value("history_date").toString(), QString("2025-03-04"));
        QCOMPARE(newest.value("aqn").toDouble(), 2.0);
        QCOMPARE(newest.value("csp").toDouble(), 200.0);
        // Offset 10 gives the last 2 rows, and offset 12 gives none.
        QCOMPARE(page("get_sell_history_all", "2025-03-04", 10).size(), 2);
        QCOMPARE(page("get_sell_history_all", "2025-03-04", 12).size(), 0);
        QCOMPARE(page("get_sell_history_all", "2025-03-06", 0).size(), 1);
        // The return is listed on its own day and page, never among the sales.
        QCOMPARE(page("get_sell_history_all", "2025-03-05", 0).size(), 0);
        QCOMPARE(page("get_return_history_page", "2025-03-04", 0).size(), 0);
        const QJsonArray returns = page("get_return_history_page", "2025-03-05", 0);
        QCOMPARE(returns.size(), 1);
        QCOMPARE(returns.first().toObject().value("memo_id").toString(), QString("HS-00001r"));
        QCOMPARE(returns.first().toObject().value("aqn").toDouble(), 1.0);
        QCOMPARE(returns.first().toObject().value("date_time").toString(), QString("05-03-2025 10:30 AM"));

        // "Sales Records": the day's sales summed per item, by name.
        const QJsonArray perItem = page("get_sell_history_page", "2025-03-04", 0);
        QCOMPARE(perItem.size(), 6);
        for (int i = 0; i < 6; ++i) {
            const QJsonObject r = perItem.at(i).toObject();
            QCOMPARE(r.value("ans").toString(), QString("Line l%1").arg(i));
            QCOMPARE(r.value("aqn").toDouble(), 4.0);
            QCOMPARE(r.value("bby").toDouble(), 300.0);
            QCOMPARE(r.value("bmp").toDouble(), 440.0);
            QCOMPARE(r.value("csp").toDouble(), 400.0);
        }
        // Offset 4 with limit 4 leaves the last 2 of the 6 item rows.
        QCOMPARE(page("get_sell_history_page", "2025-03-04", 4, 4).size(), 2);
        // A limit beyond the cap answers at most 100 rows.
        QCOMPARE(page("get_sell_history_all", "2025-03-04", 0, 100000).size(), 12);
        // The other account sees its own line only.
        QCOMPARE(answer(other, "get_sell_history_all", { { "p_selected_date", "2025-03-04" } }).toArray().size(), 1);
    }

    // Checks the history procedures' rules for days, paging parameters and callers who are not
    // signed in.
    void historyPagesRefuseBadDaysAndStrangers()
    {
        for (const char* name : { "get_sell_history_page", "get_sell_history_all", "get_return_history_page" }) {
            // Only a real day written exactly as yyyy-MM-dd is a day.
            for (const QJsonValue& day :
                 { QJsonValue("04-03-2025"), QJsonValue("2026-12-15' or '1'='1"), QJsonValue("2026-12-15T00:00"),
                   QJsonValue(" 2026-12-15"), QJsonValue("2026-02-31"), QJsonValue(20261215), QJsonValue() }) {
                const QString bad = call(m_client, name, { { "p_selected_date", day }, { "p_offset", 0 } });
                QVERIFY2(bad.contains("invalid input syntax for type date"), qPrintable(bad));
            }
            // A paging parameter that is no number is refused, not read as the first page.
            for (const char* param : { "p_offset", "p_limit" }) {
                // Text, arrays, objects, booleans, "NaN" and "1e309" are refused as integers, and
                // so is −1 as negative.
                for (const QJsonValue& value :
                     { QJsonValue("abc"), QJsonValue(QJsonArray { 1, 2 }), QJsonValue(QJsonObject { { "a", 1 } }),
                       QJsonValue(true), QJsonValue("NaN"), QJsonValue("1e309") }) {
                    const QString refused
                        = call(m_client, name, { { "p_selected_date", "2025-03-04" }, { param, value } });
                    QVERIFY2(refused.contains("invalid input syntax for type integer"),
                             qPrintable(QStringLiteral("%1 %2: %3").arg(name, param, refused)));
                }
                const QString negative = call(m_client, name, { { "p_selected_date", "2025-03-04" }, { param, -1 } });
                QVERIFY2(negative.contains("must not be negative"), qPrintable(negative));
                // Missing or null: the first page, ten rows at most.
                QVERIFY(
                    call(m_client, name, { { "p_selected_date", "2025-03-04" }, { param, QJsonValue() } }).isEmpty());
                QVERIFY(call(m_client, name, { { "p_selected_date", "2025-03-04" }, { param, "10" } }).isEmpty());
            }
            // A fresh client of its own per procedure, never signed in, gets an error back.
            SupabaseClient* anonymous = m_fx->client(QStringLiteral("anon-") + name);
            QVERIFY(!call(anonymous, name, { { "p_selected_date", "2025-03-04" } }).isEmpty());
        }
    }

private:
    // Answers the rpc's error text, empty on success. For a memo save it first books the memo's
    // lines as counter sales for the calling user, because the counter books them before it saves
    // the memo.
    QString call(SupabaseClient* client, const char* name, const QJsonObject& args)
    {
        // A memo's lines were sold at the counter before it is saved.
        if (qstrcmp(name, "save_sell_history_and_memo") == 0)
            recordSales(*m_backend, client->auth().currentUserId(), args.value("p_items").toArray());
        return taskError(client->rpc(QString::fromLatin1(name), args));
    }

    // Answers the rpc's value through awaitOk.
    static QJsonValue answer(SupabaseClient* client, const char* name, const QJsonObject& args)
    {
        return awaitOk(client->rpc(QString::fromLatin1(name), args));
    }

    // Answers the first `count` item ids among the shop's item rows in the order the backend
    // returns them. If the shop has fewer items, it answers fewer.
    QStringList demoItems(int count) const
    {
        QStringList ids;
        for (const QJsonValue& v : m_backend->rows("all_client_data", { { "owner_uid", m_shop.uid } })) {
            if (ids.size() < count)
                ids.append(v.toObject().value("item_id").toString());
        }
        return ids;
    }

    // The item's stock, read as the htl column of its row.
    double stock(const QString& itemId) const
    {
        return m_backend->rows("all_client_data", { { "owner_uid", m_shop.uid }, { "item_id", itemId } })
            .first()
            .toObject()
            .value("htl")
            .toDouble();
    }

    /// The month of the test sales (March 2025) as the dashboard summary reads it.
    DashboardCardData monthCard() const
    {
        // For each card chart, takes March 2025's month record if one exists and skips charts
        // without one. DashboardFigures::card then derives the card from these rows.
        QHash<QString, QJsonObject> rows;
        for (const QString& chart : DashboardFigures::cardCharts()) {
            const QJsonArray found
                = m_backend->rows("month_other_record",
                                  { { "owner_uid", m_shop.uid }, { "chart", chart }, { "record_date", "2025-03" } });
            if (!found.isEmpty())
                rows.insert(chart, found.first().toObject());
        }
        return DashboardFigures::card(rows);
    }

    double customerDue(const QString& mobile) const
    {
        // Answers −1 when the customer has no person due row, which keeps "no row" apart from a
        // due of 0.
        const QJsonArray found = m_backend->rows(
            "customer_due", { { "uid", m_shop.uid }, { "customer", "person" }, { "mobile", mobile } });
        return found.isEmpty() ? -1 : found.first().toObject().value("amount").toDouble();
    }

    /// Everything a refused call must leave as it was.
    QJsonObject books() const
    {
        // An empty filter reads every row of each table, for every owner. A refused call must
        // leave all twelve tables exactly as they were.
        QJsonObject all;
        for (const char* table : { "sell_history", "customer_due", "all_client_data", "daily_other_record",
                                   "month_other_record", "year_other_record", "total_other_record", "applied_step_key",
                                   "client_payment_method", "day_item_sell", "month_item_sell", "lfst_item_sell" })
            all.insert(QLatin1String(table), m_backend->rows(QString::fromLatin1(table), {}));
        return all;
    }

    /// The counter's due record of a memo sold to `mobile`.
    static QJsonObject customerDueArgs(const QString& mobile, double previous, double current)
    {
        // The counter's due record moving the customer from `previous` to `current` due. All of
        // these records use the same name, text and date.
        return { { "p_mobile", mobile },
                 { "p_customer_name", "Karim" },
                 { "p_previous_due", previous },
                 { "p_current_due", current },
                 { "p_record_text", "sale" },
                 { "p_perform_by", "owner" },
                 { "p_record_date_time", "2025-03-04 / 10:15 PM" } };
    }

    double total(const char* chart, const char* column) const
    {
        // Answers 0 when the chart has no total row yet, so deltas work from a clean shop.
        const QJsonArray rows
            = m_backend->rows("total_other_record", { { "owner_uid", m_shop.uid }, { "chart", QString(chart) } });
        return rows.isEmpty() ? 0 : rows.first().toObject().value(QString(column)).toDouble();
    }

    /// A sale of qty 2 of each item, its lines' history ids "l0", "l1", ...
    static QJsonObject saleArgs(const QString& memoId, const QStringList& itemIds)
    {
        // Each line worth 220, 20 off: the memo leaves 15.5 due.
        QJsonObject args = memoArgs(memoId, {});
        // For n items: sub total 220n, discount 20n, payable 200n, paid 200n − 15.5, so the due is
        // 15.5 whatever n is. For n = 2 that gives 440, 40, 400 and 384.5.
        const double n = itemIds.size();
        args.insert("p_sub_total", 220 * n);
        args.insert("p_disc", 20 * n);
        args.insert("p_payable", 200 * n);
        args.insert("p_paid", 200 * n - 15.5);
        args.insert("p_due", 15.5);
        QJsonArray items;
        // Each line is 2 units, and its buy, MRP and sell figures are line totals: 150, 220 and
        // 200, which are 75, 110 and 100 per unit.
        for (int i = 0; i < itemIds.size(); ++i)
            items.append(QJsonObject { { "item_id", itemIds.at(i) },
                                       { "history_id", QString("l%1").arg(i) },
                                       { "sell_date", "2025-03-04" },
                                       { "name", QString("Line l%1").arg(i) },
                                       { "company", "Beximco" },
                                       { "qty", 2 },
                                       { "bby", 150 },
                                       { "bmp", 220 },
                                       { "csp", 200 },
                                       { "snm", "owner" } });
        args.insert("p_items", items);
        return args;
    }

    static QJsonObject returnLine(const QString& itemId, const QString& history, double qty)
    {
        // For q units the line sends buy 75q, MRP 110q, price 100q − 20 and discount 10q. For q =
        // 1 the price is 80.
        return { { "final_item_id", itemId },   { "final_history_id", history }, { "name", "Line " + history },
                 { "item_date", "2025-03-04" }, { "company", "Beximco" },        { "nqty", qty },
                 { "nbby", 75 * qty },          { "nbmp", 110 * qty },           { "fcsp", 100 * qty - 20 },
                 { "ndisc", 10 * qty } };
    }

    /// A return of `lines` (of the lines `saleArgs` sells, 100 each) whose line prices are what the return settles
    /// for: a due D of `due` first, the rest refunded, so F = R - D, P = the line prices - D, DC = D, ND 0.
    static QJsonObject returnArgs(const QString& memoId, const QJsonArray& lines, double due = 0)
    {
        // R sums 100 per returned unit and `prices` sums the line prices. For one unit with due
        // 15.5: R 100, prices 80, refund 84.5, rd 64.5, final price 80.
        double r = 0;
        double prices = 0;
        for (const QJsonValue& v : lines) {
            r += 100 * v.toObject().value("nqty").toDouble();
            prices += v.toObject().value("fcsp").toDouble();
        }
        // The p_u* and p_tnbby / p_tnbmp figures are fixed here, whatever lines are passed.
        return { { "p_memo_id", memoId },
                 { "p_items", lines },
                 { "p_tnbby", 75 },
                 { "p_tnbmp", 110 },
                 { "p_rf", std::max(0.0, r - due) },
                 { "p_rd", std::max(0.0, prices - due) },
                 { "p_uprice", 300 },
                 { "p_udisc", 0 },
                 { "p_upay", 320 },
                 { "p_upaid", 320 },
                 { "p_udue", 0 },
                 { "p_final_return_price", std::max(0.0, prices) },
                 { "p_ndisc", 10 },
                 { "p_due", due },
                 { "p_due_collect", due },
                 { "p_new_due", 0 },
                 { "p_username", "owner" },
                 { "p_memo_date", "2025-03-04" },
                 { "p_mobile", "01711" },
                 { "p_name", "Rahim" },
                 { "p_date_time", "2025-03-05T10:30:00" } };
    }

    /// A memo of 2 units worth 10 per history id, 0.5 off each, leaving 5 due.
    static QJsonObject memoArgs(const QString& memoId, const QStringList& historyIds, const QString& mobile = "01711")
    {
        // For n ids: sub total 10n, discount 0.5n, payable 9.5n, paid 9.5n − 5 and due 5. They are
        // formatted as one-decimal text, so n = 2 sends "20.0", "1.0", "19.0" and "14.0".
        QJsonArray items;
        const double n = historyIds.size();
        const auto amount = [](double v) { return QString::number(v, 'f', 1); };
        // Each history id h becomes one 2-unit line of item "napa" + h.
        for (const QString& h : historyIds)
            items.append(QJsonObject { { "item_id", "napa" + h },
                                       { "history_id", h },
                                       { "sell_date", "2025-03-04" },
                                       { "name", "Napa " + h },
                                       { "company", "Beximco" },
                                       { "date_time", "04-03-2025 10:15 PM" },
                                       { "qty", 2 },
                                       { "bby", 8 },
                                       { "bmp", 10 },
                                       { "csp", 9.5 },
                                       { "snm", "owner" } });
        return { { "p_items", items },
                 { "p_memo_id", memoId },
                 { "p_adj_date", "" },
                 { "p_sub_total", amount(10 * n) },
                 { "p_disc", amount(0.5 * n) },
                 { "p_prev_due", "0.0" },
                 { "p_payable", amount(9.5 * n) },
                 { "p_paid", amount(9.5 * n - 5) },
                 { "p_due", "5.0" },
                 { "p_mobile", mobile },
                 { "p_name", "Rahim" },
                 { "p_date_time", "04-03-2025 10:15 PM" } };
    }

    // Owns the running fixture. m_backend and m_client point into it and are valid only while it
    // lives.
    std::unique_ptr<ClientBackendFixture> m_fx;
    LocalBackend* m_backend = nullptr;
    DemoShop m_shop;
    SupabaseClient* m_client = nullptr;
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstSalesRecordProcedures)
#include "tst_sales_record_procedures.moc"
