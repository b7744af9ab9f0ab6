/*
 * Exercises the local backend's stock-alert and write-off procedures against a fresh demo shop:
 * the supplier list with its low-item counts, the paged low-stock list, expired and damaged
 * write-offs, and the lists that offer and show them. init starts the shop and cleanup stops it,
 * so no test sees another's changes. Expected answers come from stored rows that the server hands
 * out directly, such as lowItems() for low stock and counter() for the chart rows. The client then
 * calls the procedures as the program does. Write-off tests check two things: a refusal leaves
 * stock, history and counts as they were, and an accepted write-off lowers htl, adds one
 * item_amount_history row and moves the counters once.
 */
#include "client_backend_fixture.h"

#include <QDate>
#include <QSet>
#include <QtTest>

#include <algorithm>

namespace {

// Stored numbers may arrive as JSON text or as JSON numbers, and both read as a double, so "12"
// and 12 both give 12.0. Text that is no number reads as 0.
double num(const QJsonValue& v)
{
    return v.isString() ? v.toString().toDouble() : v.toDouble();
}

} // namespace

class TstStockAlertProcedures : public QObject
{
    Q_OBJECT
    std::unique_ptr<ClientBackendFixture> fx;
    // Filled by startDemoShop in init. The server serves stored rows for expected values, while
    // the client calls the procedures under test.
    LocalBackend* server = nullptr;
    SupabaseClient* client = nullptr;
    localbackend::DemoShop shop;

    /// The demo's low items worked out from the stored rows: id -> company.
    QMap<QString, QString> lowItems() const
    {
        QMap<QString, QString> out;
        for (const QJsonValue& v : server->rows("all_client_data", { { "owner_uid", shop.uid } })) {
            const QJsonObject row = v.toObject();
            const QJsonObject data = row.value("data").toObject();
            // An item counts as low when its stock htl is at or below data's hal, so equal values
            // count as low. The map keeps one entry per item_id, with its company from bbg.
            if (num(row.value("htl")) <= num(data.value("hal")))
                out.insert(row.value("item_id").toString(), data.value("bbg").toString());
        }
        return out;
    }

    QJsonObject writeOff(const QString& kind, const QString& itemId, double qty, const QString& histId)
    {
        // The values scale with the quantity at 4.2 bought and 5 sold a piece, so 2.5 gives p_byp
        // 10.5 and p_mrp 12.5. Every write-off carries the same fixed p_created_at unless a test
        // replaces it.
        return { { "p_uid", shop.uid },
                 { "p_item_type", kind },
                 { "p_hist_id", histId },
                 { "p_item_id", itemId },
                 { "p_qty", qty },
                 { "p_byp", qty * 4.2 },
                 { "p_mrp", qty * 5 },
                 { "p_item_name", "Losectil 20 mg Capsule 10x6 (pcs)" },
                 { "p_company", "Eskayef Pharmaceuticals Ltd." },
                 { "p_user_name", "OWNER" },
                 { "p_created_at", "2026-03-01T00:00:00+00:00" } };
    }

    double counter(const QString& table, const QString& chart, const QString& period, const QString& column) const
    {
        const QJsonArray rows
            = server->rows(table, { { "owner_uid", shop.uid }, { "chart", chart }, { "record_date", period } });
        // Gives 0 when the period row does not exist, so a counter never booked to reads the same
        // as one at zero.
        return rows.isEmpty() ? 0 : rows.first().toObject().value(column).toDouble();
    }

private slots:
    void init() { QVERIFY(ClientBackendFixture::startDemoShop(fx, server, client, shop)); }
    void cleanup() { ClientBackendFixture::stopDemoShop(fx, server, client); }

    void companyListCountsTheLowItemsOfEachSupplier()
    {
        const QMap<QString, QString> low = lowItems();
        // The expected answer is worked out from stored rows, and these lower bounds make sure the
        // comparison covers several items and suppliers.
        QVERIFY(low.size() >= 5);
        QMap<QString, int> expected;
        for (const QString& company : low)
            ++expected[company];
        QVERIFY(expected.size() >= 3);

        const QJsonArray rows = awaitOk(client->rpc("get_company_list", { { "p_owner_uid", shop.uid } })).toArray();
        QMap<QString, int> got;
        for (const QJsonValue& v : rows)
            got.insert(v.toObject().value("cname").toString(), v.toObject().value("low_count").toInt());
        // Each supplier must appear with exactly the number of low items that lowItems() found for
        // it, and no supplier without low items may appear.
        QCOMPARE(got, expected);

        // The search ignores letter case: a mixed-case part of one supplier's name narrows the
        // list to that one supplier.
        const QJsonArray narrowed
            = awaitOk(client->rpc("get_company_list", { { "p_owner_uid", shop.uid }, { "p_search", "sQuArE" } }))
                  .toArray();
        QCOMPARE(narrowed.size(), 1);
        QCOMPARE(narrowed.first().toObject().value("cname").toString(), QStringLiteral("Square Pharmaceuticals PLC"));
        // A lone % is matched as plain text, not as a wildcard, so no supplier name matches it.
        const QJsonArray none
            = awaitOk(client->rpc("get_company_list", { { "p_owner_uid", shop.uid }, { "p_search", "%" } })).toArray();
        QCOMPARE(none.size(), 0);
    }

    void lowStockPagesAreStableAndNarrowToOneSupplier()
    {
        const QMap<QString, QString> low = lowItems();
        QStringList seen;
        double lastStock = -1;
        // Pages of 3 are fetched until one comes back short. If the number of low items is a
        // multiple of 3, the last page is empty, which also ends the loop.
        for (int offset = 0;; offset += 3) {
            const QJsonArray page = awaitOk(client->rpc("get_low_stock_items",
                                                        { { "p_owner_uid", shop.uid },
                                                          { "p_search", "" },
                                                          { "p_offset", offset },
                                                          { "p_limit", 3 } }))
                                        .toArray();
            for (const QJsonValue& v : page) {
                const QJsonObject row = v.toObject();
                QVERIFY(row.value("data").isObject());
                // lastStock starts at -1 so the first row passes. Stock must never fall from one
                // row to the next, even across a page border, which shows the order holds between
                // pages.
                QVERIFY(num(row.value("htl")) >= lastStock);
                lastStock = num(row.value("htl"));
                seen << row.value("item_id").toString();
            }
            if (page.size() < 3)
                break;
        }
        QStringList expected = low.keys();
        std::sort(expected.begin(), expected.end());
        QStringList sortedSeen = seen;
        std::sort(sortedSeen.begin(), sortedSeen.end());
        // Comparing sorted lists shows the pages together hold each low item once, with no gaps
        // and no repeats.
        QCOMPARE(sortedSeen, expected); // every low item once, none twice

        const QJsonArray square = awaitOk(client->rpc("get_low_stock_items",
                                                      { { "p_owner_uid", shop.uid },
                                                        { "p_search", "Square Pharmaceuticals PLC" },
                                                        { "p_offset", 0 },
                                                        { "p_limit", 10 } }))
                                      .toArray();
        // Searching by the full supplier name returns exactly that supplier's low items, and the
        // loop below checks each row's bbg.
        QCOMPARE(square.size(), int(std::count(low.begin(), low.end(), QStringLiteral("Square Pharmaceuticals PLC"))));
        for (const QJsonValue& v : square)
            QCOMPARE(v.toObject().value("data").toObject().value("bbg").toString(),
                     QStringLiteral("Square Pharmaceuticals PLC"));
    }

    void listsOfAnotherAccountAreRefused()
    {
        // Asking for another owner's low stock is refused with 403 rather than answered with an
        // empty list.
        const BackendError e = failureOf(client->rpc(
            "get_low_stock_items",
            { { "p_owner_uid", "someone-else" }, { "p_search", "" }, { "p_offset", 0 }, { "p_limit", 10 } }));
        QCOMPARE(e.httpStatus(), 403);
    }

    void writeOffOfAnotherAccountIsRefused()
    {
        // The write-off names a uid other than the signed-in shop's. It must be refused with 403,
        // and no history row may appear under its hist_id.
        QJsonObject args = writeOff("expire", "losectil20mgcapsule10x6pcs", 2, "owner1");
        args.insert("p_uid", "another-account");
        const BackendError e = failureOf(client->rpc("add_item_expire_damage_stock", args));
        QCOMPARE(e.httpStatus(), 403);
        QCOMPARE(server->rows("item_amount_history", { { "hist_id", "owner1" } }).size(), 0);
    }

    void quantityAboveTheStockIsRefusedWithDetailsAndHint()
    {
        // The demo shop holds 12 of this item, so 13 is refused, and the details name both the
        // requested and the held amount.
        const BackendError e = failureOf(client->rpc("add_item_expire_damage_stock",
                                                     writeOff("damage", "losectil20mgcapsule10x6pcs", 13, "owner2")));
        QCOMPARE(e.message(), QStringLiteral("Quantity exceeds stock"));
        QCOMPARE(e.details(), QStringLiteral("Requested 13, in stock 12."));
        QCOMPARE(e.hint(), QStringLiteral("Enter a quantity up to the stock on hand."));
        // A quantity of 0 is refused as invalid, and after both refusals the stock still reads 12.
        const BackendError zero = failureOf(
            client->rpc("add_item_expire_damage_stock", writeOff("damage", "losectil20mgcapsule10x6pcs", 0, "owner3")));
        QCOMPARE(zero.message(), QStringLiteral("Invalid quantity"));
        QCOMPARE(
            server->rows("all_client_data", { { "owner_uid", shop.uid }, { "item_id", "losectil20mgcapsule10x6pcs" } })
                .first()
                .toObject()
                .value("htl")
                .toDouble(),
            12.0);
    }

    void searchesTakeAnyTextLiterally_data()
    {
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QString>("search");
        // Each of the five procedures gets a 60000-character search and a search of wildcards
        // only, and must answer both with an empty array rather than an error.
        const QString pasted(60000, u'x');
        for (const char* name :
             { "get_company_list", "get_expired_entry", "get_damage_entry", "get_expired_stock", "get_damage_stock" }) {
            QTest::addRow("%s, a pasted page of text", name) << name << pasted;
            QTest::addRow("%s, wildcards only", name) << name << "%_%";
        }
    }
    void searchesTakeAnyTextLiterally()
    {
        QFETCH(QString, procedure);
        QFETCH(QString, search);
        const QJsonValue answer = awaitOk(
            client->rpc(procedure, { { "p_owner_uid", shop.uid }, { "p_search", search }, { "p_limit", 10 } }));
        QVERIFY(answer.isArray());
        QCOMPARE(answer.toArray().size(), 0);
    }

    void writeOffRefusalsChangeNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("param");
        QTest::addColumn<QJsonValue>("value");
        // Each row changes one argument of a write-off that would otherwise be accepted. The kind
        // is expire unless a row gives another.
        const auto row = [](const char* name, const char* param, const QJsonValue& value, const char* kind = "expire") {
            QTest::newRow(name) << kind << param << value;
        };
        row("buy value as letters", "p_byp", QJsonValue("abc"));
        row("buy value as a list", "p_byp", QJsonValue(QJsonArray { 1 }));
        row("MRP value as NaN text", "p_mrp", QJsonValue("NaN"));
        row("MRP value beyond any amount", "p_mrp", QJsonValue(1e308));
        row("buy value below 0", "p_byp", QJsonValue(-99999999));
        row("MRP value below 0", "p_mrp", QJsonValue(-1));
        row("quantity below 0", "p_qty", QJsonValue(-2));
        row("quantity that rounds to 0", "p_qty", QJsonValue(0.0004));
        row("quantity 1e300", "p_qty", QJsonValue(1e300));
        row("quantity as letters", "p_qty", QJsonValue("two"));
        row("made on a day that is none", "p_created_at", QJsonValue("2026-02-30T10:00:00Z"));
        row("made on junk", "p_created_at", QJsonValue("junk"));
        // The damaged page sends the day of saving (the expired page a month picked, which may lie ahead).
        row("damaged in 2099", "p_created_at", QJsonValue("2099-01-01T10:00:00Z"), "damage");
    }
    void writeOffRefusalsChangeNothing()
    {
        QFETCH(QString, kind);
        QFETCH(QString, param);
        QFETCH(QJsonValue, value);
        // The total write-off count is read before the call, so the check after the refusal shows
        // that nothing was counted.
        const double countBefore = counter("total_other_record", "chart_countb", "total", "cntb");
        QJsonObject args = writeOff(kind, "losectil20mgcapsule10x6pcs", 2, "owner1765000000001");
        args.insert(param, value);
        // Every bad value is refused with 400. The stock, the history under this hist_id and the
        // count below must all stay as they were.
        QCOMPARE(failureOf(client->rpc("add_item_expire_damage_stock", args)).httpStatus(), 400);
        QCOMPARE(
            server->rows("all_client_data", { { "owner_uid", shop.uid }, { "item_id", "losectil20mgcapsule10x6pcs" } })
                .first()
                .toObject()
                .value("htl")
                .toDouble(),
            12.0);
        QCOMPARE(server->rows("item_amount_history", { { "hist_id", "owner1765000000001" } }).size(), 0);
        QCOMPARE(counter("total_other_record", "chart_countb", "total", "cntb"), countBefore);
    }

    void writeOffLowersStockRecordsItAndCountsItOnce()
    {
        // The counters are read under today's date, not the write-off's p_created_at: the
        // write-off is counted on the day it is made, while entry_date keeps the date that was
        // sent.
        const QDate today = QDate::currentDate();
        const QString day = today.toString("yyyy-MM-dd");
        const double valueBefore = counter("daily_other_record", "chartc", day, "cnte");
        const double countBefore = counter("total_other_record", "chart_countb", "total", "cntb");
        const double damageBefore = counter("daily_other_record", "chartc", day, "cntd");

        const QJsonObject args = writeOff("expire", "losectil20mgcapsule10x6pcs", 2.5, "owner1765000000000");
        awaitOk(client->rpc("add_item_expire_damage_stock", args));
        // The same write-off sent again is answered as done and changes nothing more.
        const QJsonObject again = awaitOk(client->rpc("add_item_expire_damage_stock", args)).toObject();
        QCOMPARE(again.value("status").toString(), QStringLiteral("already_applied"));
        // Its id never stands for another write-off: another quantity, item or kind under it is refused.
        for (const QJsonObject& other : { writeOff("expire", "losectil20mgcapsule10x6pcs", 7, "owner1765000000000"),
                                          writeOff("expire", "napa500mgtablet10x10pcs", 2.5, "owner1765000000000"),
                                          writeOff("damage", "losectil20mgcapsule10x6pcs", 2.5, "owner1765000000000") })
            QCOMPARE(failureOf(client->rpc("add_item_expire_damage_stock", other)).httpStatus(), 409);

        const QJsonObject item
            = server
                  ->rows("all_client_data", { { "owner_uid", shop.uid }, { "item_id", "losectil20mgcapsule10x6pcs" } })
                  .first()
                  .toObject();
        // 12 less 2.5 gives 9.5. The resend and the three calls refused with 409 took nothing more
        // off.
        QCOMPARE(item.value("htl").toDouble(), 9.5);
        const QJsonArray history = server->rows("item_amount_history", { { "hist_id", "owner1765000000000" } });
        QCOMPARE(history.size(), 1);
        const QJsonObject h = history.first().toObject();
        QCOMPARE(h.value("won_uid").toString(), shop.uid);
        QCOMPARE(h.value("item_type").toString(), QStringLiteral("expire"));
        QCOMPARE(h.value("qty").toDouble(), 2.5);
        // The stored values are 2.5 × 4.2 = 10.5 bought and 2.5 × 5 = 12.5 sold.
        QCOMPARE(h.value("byp").toDouble(), 10.5);
        QCOMPARE(h.value("mrp").toDouble(), 12.5);
        QCOMPARE(h.value("user_name").toString(), QStringLiteral("OWNER"));
        QVERIFY(h.value("entry_date").toString().startsWith("2026-03-01"));

        // An expire write-off adds its bought value of 10.5 to the day's chartc cnte and one to
        // the total count, and it leaves the damage column cntd alone.
        QCOMPARE(counter("daily_other_record", "chartc", day, "cnte"), valueBefore + 10.5);
        QCOMPARE(counter("total_other_record", "chart_countb", "total", "cntb"), countBefore + 1);
        QCOMPARE(counter("daily_other_record", "chartc", day, "cntd"), damageBefore);

        // Newest first in the records list, found by a part of its name.
        const QJsonArray records
            = awaitOk(client->rpc("get_expired_stock",
                                  { { "p_search", "losectil" }, { "p_limit", 10 }, { "p_offset", 0 } }))
                  .toArray();
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().toObject().value("qty").toDouble(), 2.5);
        // The same search in the damaged list finds nothing, because the write-off went only to
        // the expired kind.
        QCOMPARE(awaitOk(client->rpc("get_damage_stock",
                                     { { "p_search", "losectil" }, { "p_limit", 10 }, { "p_offset", 0 } }))
                     .toArray()
                     .size(),
                 0);
    }

    // The expired page's month picker offers years to 2100: stock written off now under an expiry month ahead is
    // taken, and counted on the day it is written off.
    void anExpiryMonthAheadIsWrittenOffToday()
    {
        const QString day = QDate::currentDate().toString("yyyy-MM-dd");
        const double valueBefore = counter("daily_other_record", "chartc", day, "cnte");
        const QDate month = QDate::currentDate().addMonths(2);
        QJsonObject args = writeOff("expire", "losectil20mgcapsule10x6pcs", 2, "owner1765000000003");
        // The expiry date is the first of the month two months ahead, yet the value 2 × 4.2 = 8.4
        // still lands in today's daily counter.
        args.insert("p_created_at", QDate(month.year(), month.month(), 1).toString("yyyy-MM-dd") + "T00:00:00+00:00");
        awaitOk(client->rpc("add_item_expire_damage_stock", args));
        QCOMPARE(counter("daily_other_record", "chartc", day, "cnte"), valueBefore + 8.4);
    }

    void writeOffIsWorthTheItemsOwnPrices()
    {
        // The caller's figures are not the books': Losectil is bought at 4.2 and sold at 5 a piece.
        const QString day = QDate::currentDate().toString("yyyy-MM-dd");
        const double damageBefore = counter("daily_other_record", "chartc", day, "cntd");
        QJsonObject args = writeOff("damage", "losectil20mgcapsule10x6pcs", 2, "owner1765000000002");
        args.insert("p_byp", 99999999);
        args.insert("p_mrp", 0);
        awaitOk(client->rpc("add_item_expire_damage_stock", args));
        const QJsonObject h
            = server->rows("item_amount_history", { { "hist_id", "owner1765000000002" } }).first().toObject();
        // The sent p_byp of 99999999 and p_mrp of 0 are not used: the stored values are 2 × 4.2 =
        // 8.4 and 2 × 5 = 10.
        QCOMPARE(h.value("byp").toDouble(), 8.4);
        QCOMPARE(h.value("mrp").toDouble(), 10.0);
        // A damage write-off books its bought value to cntd, the column that the expire test
        // leaves unchanged.
        QCOMPARE(counter("daily_other_record", "chartc", day, "cntd"), damageBefore + 8.4);
    }

    void demoShopHasWriteOffsOfBothKinds()
    {
        const QJsonArray expired
            = awaitOk(client->rpc("get_expired_stock", { { "p_search", "" }, { "p_limit", 10 }, { "p_offset", 0 } }))
                  .toArray();
        const QJsonArray damaged
            = awaitOk(client->rpc("get_damage_stock", { { "p_search", "" }, { "p_limit", 10 }, { "p_offset", 0 } }))
                  .toArray();
        // At least two rows of each kind are needed so that the order of the first two can be
        // checked.
        QVERIFY(expired.size() >= 2);
        QVERIFY(damaged.size() >= 2);
        // Newest first.
        QVERIFY(expired.at(0).toObject().value("id").toInteger() > expired.at(1).toObject().value("id").toInteger());
        // The seeded write-offs lowered the stock they name: Tofen had 40, 10 expired and 2 damaged.
        QCOMPARE(server->rows("all_client_data", { { "owner_uid", shop.uid }, { "item_id", "tofen1mgtablet10x10pcs" } })
                     .first()
                     .toObject()
                     .value("htl")
                     .toDouble(),
                 28.0);
    }

    void entryListsOfferExpiredItemsAndItemsInStock()
    {
        const QString thisMonth = QDate::currentDate().toString("yyyy-MM");
        const QJsonArray expired
            = awaitOk(client->rpc("get_expired_entry", { { "p_search", "" }, { "p_limit", 100 }, { "p_offset", 0 } }))
                  .toArray();
        QVERIFY(expired.size() >= 3);
        for (const QJsonValue& v : expired) {
            const QJsonObject row = v.toObject();
            // cdt's first 7 characters are a zero-padded year-month, just like thisMonth, so
            // comparing the text compares the dates. The list may offer only items that expired
            // this month or earlier and still have stock above 0.
            QVERIFY(row.value("data").toObject().value("cdt").toString().left(7) <= thisMonth);
            QVERIFY(num(row.value("htl")) > 0);
        }
        const QJsonArray tofen = awaitOk(client->rpc("get_expired_entry",
                                                     { { "p_search", "Tofen" }, { "p_limit", 10 }, { "p_offset", 0 } }))
                                     .toArray();
        // A search for part of one item's name narrows the expired list to that one item.
        QCOMPARE(tofen.size(), 1);

        const QJsonArray page1
            = awaitOk(client->rpc("get_damage_entry", { { "p_search", "" }, { "p_limit", 10 }, { "p_offset", 0 } }))
                  .toArray();
        const QJsonArray page2
            = awaitOk(client->rpc("get_damage_entry", { { "p_search", "" }, { "p_limit", 10 }, { "p_offset", 10 } }))
                  .toArray();
        QCOMPARE(page1.size(), 10);
        // The first page must be full and the page from offset 10 non-empty, so the check below
        // really compares two pages.
        QVERIFY(!page2.isEmpty());
        QSet<QString> ids;
        for (const QJsonValue& v : page1)
            ids.insert(v.toObject().value("item_id").toString());
        for (const QJsonValue& v : page2)
            QVERIFY(!ids.contains(v.toObject().value("item_id").toString()));
        const QJsonArray napa
            = awaitOk(client->rpc("get_damage_entry", { { "p_search", "napa" }, { "p_limit", 10 }, { "p_offset", 0 } }))
                  .toArray();
        // The lowercase search matches three items in stock.
        QCOMPARE(napa.size(), 3);
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstStockAlertProcedures)
#include "tst_stock_alert_procedures.moc"
