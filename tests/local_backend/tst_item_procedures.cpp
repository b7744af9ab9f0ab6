/*
 * Checks the item procedures of the local backend and the supplier row upsert by calling them
 * through a signed-in client and then reading the stored rows straight from the server. QtTest
 * runs init before each test function and each data row, so every case gets a freshly seeded demo
 * shop and the fx, server, client and shop fields it sets; cleanup stops them. Calls go out with
 * client->rpc or client->from, and awaitOk or failureOf waits for the answer. server->rows then
 * reads all_client_data or cli_company directly, so checks do not depend on what the client is
 * allowed to see. Data-driven pairs send one bad or edge value each and check that nothing was
 * stored or that the exact value was kept.
 */
#include "client_backend_fixture.h"
#include "items/add_item_rules.h"
#include "items/item_id.h"
#include "local_backend/demo_shop_seeder.h"
#include "purchases/purchase_lines.h"

#include <QSignalSpy>
#include <QtTest>

class TstItemProcedures : public QObject
{
    Q_OBJECT
    std::unique_ptr<ClientBackendFixture> fx;
    LocalBackend* server = nullptr;
    SupabaseClient* client = nullptr;
    localbackend::DemoShop shop;

    // Builds the arguments for add_item_with_totals. Only the id, MRP (p_dpr), buy price (p_sfx)
    // and stock (p_htl) vary between calls. The plain details text " a\nb " keeps its leading and
    // trailing spaces and a line break, so a later check can see that the text was stored exactly
    // as sent.
    static QJsonObject params(const QString& id, double mrp, double buy, double stock)
    {
        return { { "p_item_id", id },
                 { "p_ans", "Napa" },
                 { "p_str", "500mg" },
                 { "p_bfs", "Tablet" },
                 { "p_unt", "pcs" },
                 { "p_dpr", mrp },
                 { "p_sfx", buy },
                 { "p_htl", stock },
                 { "p_hal", "25" },
                 { "p_min_sell", 0 },
                 { "p_cdt", "" },
                 { "p_bis_cat", "pharmacy" },
                 { "p_details", QJsonObject { { "mode", "plain" }, { "text", " a\nb " } } } };
    }

private slots:
    void init() { QVERIFY(ClientBackendFixture::startDemoShop(fx, server, client, shop)); }
    void cleanup() { ClientBackendFixture::stopDemoShop(fx, server, client); }

    // Totals are the price times the stock: tmrp 1.5 × 100 = 150 and tbyp 1.2 × 100 = 120.
    void addsTheItemAndAnswersItsTotals()
    {
        const QJsonValue answer
            = awaitOk(client->rpc("add_item_with_totals", params("napa500mgtabletpcs", 1.5, 1.2, 100)));
        const QJsonObject a = answer.toObject();
        QCOMPARE(a.value("item_id").toString(), QStringLiteral("napa500mgtabletpcs"));
        QCOMPARE(a.value("tmrp").toDouble(), 150.0);
        QCOMPARE(a.value("tbyp").toDouble(), 120.0);
        // The default of true means a missing is_new_global key fails this comparison, just as a
        // true value would.
        QCOMPARE(a.value("is_new_global").toBool(true), false);

        const QJsonArray rows
            = server->rows("all_client_data", { { "owner_uid", shop.uid }, { "item_id", "napa500mgtabletpcs" } });
        QCOMPARE(rows.size(), 1);
        const QJsonObject row = rows.first().toObject();
        QCOMPARE(row.value("htl").toDouble(), 100.0);
        QVERIFY(!row.value("updated_at").toString().isEmpty());
        const QJsonObject data = row.value("data").toObject();
        // The id is also stored inside data under isr, so the stored record carries its own id.
        QCOMPARE(data.value("isr").toString(), QStringLiteral("napa500mgtabletpcs"));
        QCOMPARE(data.value("hal").toString(), QStringLiteral("25"));
        QCOMPARE(data.value("details").toObject().value("text").toString(), QStringLiteral(" a\nb "));
    }

    // Builds the arguments for update_item_and_apply_pmrp. The item is found by p_old_item_id. No
    // stock or details are sent, so the tests that use this can check that the update keeps the
    // stored stock and details.
    static QJsonObject edit(const QString& id, double mrp)
    {
        return { { "p_old_item_id", id },    { "p_ans", "Napa Extra" }, { "p_bbg", "Beximco" }, { "p_bfs", "Tablet" },
                 { "p_bgn", "Paracetamol" }, { "p_cdt", "2027-01-31" }, { "p_dpr", mrp },       { "p_hal", "10" },
                 { "p_sfx", 1.1 },           { "p_unt", "pcs" },        { "p_min_sell", 2 },    { "p_siz", "" },
                 { "p_str", "500mg" },       { "p_locat", "A1" } };
    }

    void updateKeepsIdAndStockAndAnswersTheMrpChange()
    {
        awaitOk(client->rpc("add_item_with_totals", params("napapcs", 1.5, 1.2, 40)));
        const QJsonObject key { { "owner_uid", shop.uid }, { "item_id", "napapcs" } };
        const QString before = server->rows("all_client_data", key).first().toObject().value("updated_at").toString();
        // Without the wait both time stamps could be equal. The check below compares them as
        // strings, which assumes the stored format orders the same way as time.
        QTest::qWait(5); // a later time stamp

        // The answer is the MRP change applied to the stock held: (2 − 1.5) × 40 = 20.
        const QJsonValue pmrp = awaitOk(client->rpc("update_item_and_apply_pmrp", edit("napapcs", 2)));
        QCOMPARE(pmrp.toDouble(), 20.0); // (2 - 1.5) x 40
        const QJsonObject row = server->rows("all_client_data", key).first().toObject();
        // Stock was not sent, and it stays at the 40 set when the item was added.
        QCOMPARE(row.value("htl").toDouble(), 40.0);
        QVERIFY(row.value("updated_at").toString() > before);
        const QJsonObject data = row.value("data").toObject();
        QCOMPARE(data.value("ans").toString(), QStringLiteral("Napa Extra"));
        QCOMPARE(data.value("dpr").toDouble(), 2.0);
        QCOMPARE(data.value("sfx").toDouble(), 1.1);
        QCOMPARE(data.value("hal").toString(), QStringLiteral("10"));
        QCOMPARE(data.value("min_sell").toDouble(), 2.0);
        QCOMPARE(data.value("cdt").toString(), QStringLiteral("2027-01-31"));
        QCOMPARE(data.value("isr").toString(), QStringLiteral("napapcs")); // kept, as the id is
        QCOMPARE(data.value("details").toObject().value("mode").toString(), QStringLiteral("plain"));

        // The same MRP again: nothing to apply.
        QVERIFY(awaitOk(client->rpc("update_item_and_apply_pmrp", edit("napapcs", 2))).isNull());
    }

    void updateOfAnUnknownItemFails()
    {
        // The update is only checked to fail with some message, not with a particular code.
        QVERIFY(!failureOf(client->rpc("update_item_and_apply_pmrp", edit("nosuchitem", 2))).message().isEmpty());
        // Another account's item is not the caller's to edit.
        SupabaseClient* other = fx->client("other");
        fx->signedIn(other, "other@example.com");
        awaitOk(other->rpc("add_item_with_totals", params("theirs", 1, 1, 1)));
        QVERIFY(!failureOf(client->rpc("update_item_and_apply_pmrp", edit("theirs", 2))).message().isEmpty());
        // The other account's MRP is still the 1 it was added with, so the refused edit left it
        // untouched.
        QCOMPARE(server->rows("all_client_data", { { "item_id", "theirs" } })
                     .first()
                     .toObject()
                     .value("data")
                     .toObject()
                     .value("dpr")
                     .toDouble(),
                 1.0);
    }

    void anEditTooLargeForTheTotalsIsRefused()
    {
        // Stock 844 with an MRP of 1e308 makes the stock value 1e308 × 844, which overflows a
        // double. The refusal therefore comes from the totals, not from the MRP itself.
        awaitOk(client->rpc("add_item_with_totals", params("bigmrp", 2, 1, 844)));
        const BackendError e = failureOf(client->rpc("update_item_and_apply_pmrp", edit("bigmrp", 1e308)));
        // 22003 is the SQLSTATE for a numeric value out of range.
        QCOMPARE(e.code(), QStringLiteral("22003"));
        const QJsonObject row = server->rows("all_client_data", { { "item_id", "bigmrp" } }).first().toObject();
        // The MRP stays at 2 after the refusal, so no part of the edit was stored.
        QCOMPARE(row.value("data").toObject().value("dpr").toDouble(), 2.0);
    }

    // An edit is refused whole where adding the item would be: a missing detail, an MRP not above 0, an expiry that
    // is no real day, an alert level that is no number.
    void refusedUpdateChangesNothing_data()
    {
        QTest::addColumn<QString>("param");
        // An undefined value means the parameter is removed from the edit rather than sent with a
        // value.
        QTest::addColumn<QJsonValue>("value"); // undefined: the parameter is left out
        QTest::newRow("no name") << "p_ans" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("no supplier") << "p_bbg" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("name as a list") << "p_ans" << QJsonValue(QJsonArray { "Napa" });
        QTest::newRow("location as an object") << "p_locat" << QJsonValue(QJsonObject { { "a", 1 } });
        QTest::newRow("no expiry") << "p_cdt" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("expiry 2026-02-31") << "p_cdt" << QJsonValue("2026-02-31");
        QTest::newRow("expiry junk") << "p_cdt" << QJsonValue("junk");
        QTest::newRow("expiry as a month") << "p_cdt" << QJsonValue("2026-08");
        QTest::newRow("alert level abc") << "p_hal" << QJsonValue("abc");
        QTest::newRow("alert level below 0") << "p_hal" << QJsonValue("-5");
        // The value is numeric and positive, so this row is refused only by the upper bound.
        QTest::newRow("alert level past any stock") << "p_hal" << QJsonValue("1000000000");
        QTest::newRow("MRP 0") << "p_dpr" << QJsonValue(0);
        QTest::newRow("MRP below 0") << "p_dpr" << QJsonValue(-2);
        QTest::newRow("MRP as letters") << "p_dpr" << QJsonValue("abc");
        QTest::newRow("no MRP") << "p_dpr" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("buy price below 0") << "p_sfx" << QJsonValue(-1);
        QTest::newRow("min sell as letters") << "p_min_sell" << QJsonValue("abc");
    }
    void refusedUpdateChangesNothing()
    {
        QFETCH(QString, param);
        QFETCH(QJsonValue, value);
        // init seeds a new shop for every data row, so adding the same id here never collides with
        // an earlier row.
        awaitOk(client->rpc("add_item_with_totals", params("napapcs", 1.5, 1.2, 40)));
        const QJsonObject key { { "owner_uid", shop.uid }, { "item_id", "napapcs" } };
        const QJsonObject before = server->rows("all_client_data", key).first().toObject().value("data").toObject();
        QJsonObject args = edit("napapcs", 2);
        // A value replaces the default edit argument; undefined deletes it, so the call tests a
        // parameter that is absent.
        if (value.isUndefined())
            args.remove(param);
        else
            args.insert(param, value);
        const BackendError refused = failureOf(client->rpc("update_item_and_apply_pmrp", args));
        QCOMPARE(refused.httpStatus(), 400);
        // The whole data object is compared, so any partly applied field would fail the test, not
        // just the one that was changed.
        QCOMPARE(server->rows("all_client_data", key).first().toObject().value("data").toObject(), before);
    }

    // What the edit panel may send beside a changed MRP: an empty expiry and alert level, a buy price of 0 (a
    // purchase of free goods can leave one).
    void updateTakesEmptyExpiryAlertLevelAndAFreeBuyPrice()
    {
        // These same values differ from what add refuses: buy price 0 is a bad call for
        // add_item_with_totals (see "buy price 0" in refusesBadCalls_data), but the update accepts
        // it.
        awaitOk(client->rpc("add_item_with_totals", params("napapcs", 1.5, 1.2, 40)));
        QJsonObject args = edit("napapcs", 2);
        args.insert("p_cdt", "");
        args.insert("p_hal", "");
        args.insert("p_sfx", 0);
        awaitOk(client->rpc("update_item_and_apply_pmrp", args));
        const QJsonObject data
            = server->rows("all_client_data", { { "owner_uid", shop.uid }, { "item_id", "napapcs" } })
                  .first()
                  .toObject()
                  .value("data")
                  .toObject();
        // Empty expiry and alert level are stored as empty strings, not dropped.
        QCOMPARE(data.value("cdt").toString(), QString());
        QCOMPARE(data.value("hal").toString(), QString());
        QCOMPARE(data.value("sfx").toDouble(), 0.0);
    }

    void aTakenIdFailsAsDuplicate()
    {
        awaitOk(client->rpc("add_item_with_totals", params("napapcs", 2, 1, 5)));
        const BackendError e = failureOf(client->rpc("add_item_with_totals", params("napapcs", 3, 2, 9)));
        // The client rule is given the message and the code joined by a space, so it can recognise
        // the duplicate from either one.
        QVERIFY2(AddItemRules::isDuplicateFailure(e.message() + " " + e.code()), qPrintable(e.message()));
        // 23505 is the SQLSTATE for a unique violation.
        QCOMPARE(e.code(), QStringLiteral("23505"));
        // The first item is unchanged.
        const QJsonArray rows
            = server->rows("all_client_data", { { "owner_uid", shop.uid }, { "item_id", "napapcs" } });
        // Stock is still the first call's 5, not the second call's 9, so the refused add did not
        // overwrite the row.
        QCOMPARE(rows.first().toObject().value("htl").toDouble(), 5.0);
    }

    void refusesBadCalls_data()
    {
        QTest::addColumn<QJsonObject>("args");
        // An empty id; the check in refusesBadCalls then looks for rows under the empty id.
        QTest::newRow("no id") << params("", 1, 1, 1);
        QTest::newRow("price not a number") << [] {
            auto p = params("x1", 1, 1, 1);
            p["p_dpr"] = "abc";
            return p;
        }();
        QTest::newRow("negative stock") << params("x2", 1, 1, -4);
        // The same overflow as in the edit test, this time on add: 1e308 × 844 cannot be held in a
        // double.
        QTest::newRow("MRP too large for the stock value") << params("x4", 1e308, 1, 844);
        QTest::newRow("stock too large") << params("x5", 1, 1, 1e12);
        QTest::newRow("no stock") << [] {
            auto p = params("x3", 1, 1, 1);
            p.remove("p_htl");
            return p;
        }();
        // Add refuses zero stock, MRP or buy price, while other rows in this table show that
        // update accepts a buy price of 0.
        QTest::newRow("stock 0") << params("x6", 1, 1, 0);
        QTest::newRow("MRP 0") << params("x7", 0, 1, 1);
        QTest::newRow("buy price 0") << params("x8", 1, 0, 1);
        QTest::newRow("stock 1e300") << params("x9", 1, 1, 1e300);
        // Each id here differs from plain lowercase letters and digits by one character: an
        // uppercase letter, a space, %, _, -, / or parentheses.
        for (const char* id : { "Napa500", "napa 500", "napa%500", "napa_500", "napa-500", "napa/500", "napa(500)" })
            QTest::newRow(qPrintable(QStringLiteral("id %1").arg(QString::fromLatin1(id)))) << params(id, 1, 1, 1);
        const auto with = [](const char* id, const char* param, const QJsonValue& value) {
            auto p = params(id, 1, 1, 1);
            p[param] = value;
            return p;
        };
        QTest::newRow("expiry 2026-02-31") << with("x10", "p_cdt", "2026-02-31");
        // 2027 is not a leap year, so February 29 is not a real day; "a leap day" in
        // storesWhatTheItemRecordAllows_data accepts 2028-02-29.
        QTest::newRow("expiry 2027-02-29") << with("x11", "p_cdt", "2027-02-29");
        QTest::newRow("expiry as a month") << with("x12", "p_cdt", "2026-08");
        QTest::newRow("expiry in another layout") << with("x13", "p_cdt", "20-08-2026");
        QTest::newRow("alert level abc") << with("x14", "p_hal", "abc");
        QTest::newRow("alert level 1.2.3") << with("x15", "p_hal", "1.2.3");
        QTest::newRow("alert level below 0") << with("x16", "p_hal", "-5");
        // A Bengali digit is refused as an alert level, although Bengali digits are accepted
        // inside an item id below.
        QTest::newRow("alert level in Bengali digits") << with("x17", "p_hal", QString::fromUtf8("৫"));
        QTest::newRow("details as text") << with("x18", "p_details", "just text");
        QTest::newRow("details as a list") << with("x19", "p_details", QJsonArray { "a" });
        QTest::newRow("details without a mode") << with("x20", "p_details", QJsonObject { { "text", "a" } });
        QTest::newRow("plain details without text")
            << with("x21", "p_details", QJsonObject { { "mode", "plain" }, { "text", 5 } });
        QTest::newRow("table details without rows")
            << with("x22", "p_details", QJsonObject { { "mode", "table" }, { "rows", "Color: Red" } });
        QTest::newRow("table row with a number")
            << with("x23", "p_details",
                    QJsonObject { { "mode", "table" },
                                  { "rows", QJsonArray { QJsonObject { { "property", "Pack" }, { "value", 10 } } } } });
    }
    void refusesBadCalls()
    {
        QFETCH(QJsonObject, args);
        // The spy is attached before the call so that it catches any rowChanged signal the refused
        // call might emit.
        QSignalSpy events(server, &LocalBackend::rowChanged);
        QVERIFY(!failureOf(client->rpc("add_item_with_totals", args)).message().isEmpty());
        // The lookup uses whatever id was sent. For the "no id" row that is the empty string.
        QCOMPARE(server->rows("all_client_data", { { "owner_uid", shop.uid }, { "item_id", args.value("p_item_id") } })
                     .size(),
                 0);
        // No rowChanged event means the refused call produced no change notice for listeners, not
        // only no stored row.
        QCOMPARE(events.size(), 0);
    }

    void storesWhatTheItemRecordAllows_data()
    {
        QTest::addColumn<QString>("param");
        QTest::addColumn<QJsonValue>("sent");
        // Compared with the value stored under the parameter name without its "p_" prefix.
        QTest::addColumn<QJsonValue>("stored"); // under the matching key of data
        QTest::newRow("no expiry") << "p_cdt" << QJsonValue("") << QJsonValue("");
        QTest::newRow("a leap day") << "p_cdt" << QJsonValue("2028-02-29") << QJsonValue("2028-02-29");
        QTest::newRow("no alert level") << "p_hal" << QJsonValue("") << QJsonValue("");
        QTest::newRow("alert level with decimals") << "p_hal" << QJsonValue("12.5") << QJsonValue("12.5");
        // A null details value is stored as plain details with empty text.
        QTest::newRow("no details") << "p_details" << QJsonValue(QJsonValue::Null)
                                    << QJsonValue(QJsonObject { { "mode", "plain" }, { "text", "" } });
        const QJsonObject table { { "mode", "table" },
                                  { "rows",
                                    QJsonArray { QJsonObject { { "property", "Color" }, { "value", "Red" } },
                                                 QJsonObject { { "property", "" }, { "value", "Large" } } } } };
        QTest::newRow("table details") << "p_details" << QJsonValue(table) << QJsonValue(table);
        QJsonObject extra = table;
        extra.insert("script", "x");
        // The extra "script" key is dropped and only mode and rows are kept, so what is stored
        // equals table.
        QTest::newRow("keys beyond the record's") << "p_details" << QJsonValue(extra) << QJsonValue(table);
    }
    void storesWhatTheItemRecordAllows()
    {
        QFETCH(QString, param);
        QFETCH(QJsonValue, sent);
        QFETCH(QJsonValue, stored);
        // A Bengali name keeps its letters and signs in the id.
        const QString id = QString::fromUtf8("নাপা২.৫mgসিরাপpcs");
        QJsonObject args = params(id, 2, 1, 3);
        args.insert(param, sent);
        awaitOk(client->rpc("add_item_with_totals", args));
        const QJsonArray rows = server->rows("all_client_data", { { "owner_uid", shop.uid }, { "item_id", id } });
        QCOMPARE(rows.size(), 1);
        // mid(2) strips the "p_" prefix, for example p_details → details.
        QCOMPARE(rows.first().toObject().value("data").toObject().value(param.mid(2)), stored);
    }

    void anotherAccountMayUseTheSameId()
    {
        awaitOk(client->rpc("add_item_with_totals", params("napapcs", 2, 1, 5)));
        SupabaseClient* other = fx->client("other");
        fx->signedIn(other, "other@example.com");
        awaitOk(other->rpc("add_item_with_totals", params("napapcs", 2, 1, 5)));
        // Two rows share the id, so an id has to be unique only within one owner's items.
        QCOMPARE(server->rows("all_client_data", { { "item_id", "napapcs" } }).size(), 2);
    }

    void supplierUpsertKeepsUnsentColumns()
    {
        // The demo shop's suppliers are named as their items name their company and kept, with their percent, under
        // the purchase pages' key of that name, so a purchase from the page lands on the same row. For Square the
        // add form's key is the same.
        for (const QString name :
             { "Square Pharmaceuticals PLC", "Beximco Pharmaceuticals Ltd.", "Incepta Pharmaceuticals Ltd." }) {
            // Each seeded supplier is looked up by the purchase pages' normalised company key and
            // must exist exactly once, keeping its full name and a positive percent.
            const auto rows = server->rows(
                "cli_company", { { "won_uid", shop.uid }, { "comid", PurchaseLines::normalizeCompany(name) } });
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows.first().toObject().value("cname").toString(), name);
            QVERIFY(rows.first().toObject().value("percents").toDouble() > 0);
        }
        const QString square = "Square Pharmaceuticals PLC";
        QCOMPARE(ItemId::supplierKey(square), PurchaseLines::normalizeCompany(square));
        const QJsonObject key { { "won_uid", shop.uid }, { "comid", ItemId::supplierKey(square) } };
        // Sets a due of 500 directly on the server, a column that supplierRow does not send, so
        // the upsert below can show that unsent columns are kept.
        server->updateRows("cli_company", key, { { "due", 500 } });
        const double buyTotal = server->rows("cli_company", key).first().toObject().value("bby").toDouble();
        const QJsonObject row = AddItemRules::supplierRow(shop.uid, square, "7.5", QDateTime::currentDateTime());
        // The upsert conflicts on won_uid and comid, so it updates the seeded Square row in place.
        awaitOk(client->from("cli_company").upsert(row, "won_uid,comid").execute());
        const QJsonObject stored = server->rows("cli_company", key).first().toObject();
        // The percent changes to the 7.5 that was sent, while due and bby keep their earlier
        // values.
        QCOMPARE(stored.value("percents").toDouble(), 7.5);
        QCOMPARE(stored.value("due").toDouble(), 500.0);
        QCOMPARE(stored.value("bby").toDouble(), buyTotal);

        // An empty percent string is stored as 0, as the check at the end shows.
        const QJsonObject pg = AddItemRules::supplierRow(shop.uid, "P&G", "", QDateTime::currentDateTime());
        awaitOk(client->from("cli_company").upsert(pg, "won_uid,comid").execute());
        // The row is read back under comid "p&g", so the supplier key keeps the & and lowercases
        // the name.
        const auto back = awaitOk(client->from("cli_company")
                                      .select("cname,percents")
                                      .eq("won_uid", shop.uid)
                                      .eq("comid", "p&g")
                                      .maybeSingle());
        QVERIFY(back.has_value());
        QCOMPARE(back->value("cname").toString(), QStringLiteral("P&G"));
        QCOMPARE(back->value("percents").toDouble(), 0.0);
    }

    void demoSeederKeepsTheItemIdRule()
    {
        // The seeder's ids must match ItemId::build for Latin and Bengali names, including spaces,
        // a slash and parentheses, so that seeded items can be found under the ids the client
        // builds.
        QCOMPARE(localbackend::DemoShopSeeder::itemId("Napa Extra", "500mg", "Tablet", "", "pcs"),
                 ItemId::build("Napa Extra", "500mg", "Tablet", "", "pcs"));
        QCOMPARE(localbackend::DemoShopSeeder::itemId(QString::fromUtf8("নাপা"), "2.5 mg/5ml", "(Syrup)", "", "Pcs"),
                 ItemId::build(QString::fromUtf8("নাপা"), "2.5 mg/5ml", "(Syrup)", "", "Pcs"));
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstItemProcedures)
#include "tst_item_procedures.moc"
