#include "client_backend_fixture.h"
#include "items/add_item_rules.h"
#include "items/item_id.h"
#include "local_backend/demo_shop_seeder.h"

#include <QtTest>

class TstItemProcedures : public QObject
{
    Q_OBJECT
    std::unique_ptr<ClientBackendFixture> fx;
    LocalBackend* server = nullptr;
    SupabaseClient* client = nullptr;
    localbackend::DemoShop shop;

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

    void addsTheItemAndAnswersItsTotals()
    {
        const QJsonValue answer
            = awaitOk(client->rpc("add_item_with_totals", params("napa500mgtabletpcs", 1.5, 1.2, 100)));
        const QJsonObject a = answer.toObject();
        QCOMPARE(a.value("item_id").toString(), QStringLiteral("napa500mgtabletpcs"));
        QCOMPARE(a.value("tmrp").toDouble(), 150.0);
        QCOMPARE(a.value("tbyp").toDouble(), 120.0);
        QCOMPARE(a.value("is_new_global").toBool(true), false);

        const QJsonArray rows
            = server->rows("all_client_data", { { "owner_uid", shop.uid }, { "item_id", "napa500mgtabletpcs" } });
        QCOMPARE(rows.size(), 1);
        const QJsonObject row = rows.first().toObject();
        QCOMPARE(row.value("htl").toDouble(), 100.0);
        QVERIFY(!row.value("updated_at").toString().isEmpty());
        const QJsonObject data = row.value("data").toObject();
        QCOMPARE(data.value("isr").toString(), QStringLiteral("napa500mgtabletpcs"));
        QCOMPARE(data.value("hal").toString(), QStringLiteral("25"));
        QCOMPARE(data.value("details").toObject().value("text").toString(), QStringLiteral(" a\nb "));
    }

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
        QTest::qWait(5); // a later time stamp

        const QJsonValue pmrp = awaitOk(client->rpc("update_item_and_apply_pmrp", edit("napapcs", 2)));
        QCOMPARE(pmrp.toDouble(), 20.0); // (2 - 1.5) x 40
        const QJsonObject row = server->rows("all_client_data", key).first().toObject();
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
        QVERIFY(!failureOf(client->rpc("update_item_and_apply_pmrp", edit("nosuchitem", 2))).message().isEmpty());
        // Another account's item is not the caller's to edit.
        SupabaseClient* other = fx->client("other");
        fx->signedIn(other, "other@example.com");
        awaitOk(other->rpc("add_item_with_totals", params("theirs", 1, 1, 1)));
        QVERIFY(!failureOf(client->rpc("update_item_and_apply_pmrp", edit("theirs", 2))).message().isEmpty());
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
        awaitOk(client->rpc("add_item_with_totals", params("bigmrp", 2, 1, 844)));
        const BackendError e = failureOf(client->rpc("update_item_and_apply_pmrp", edit("bigmrp", 1e308)));
        QCOMPARE(e.code(), QStringLiteral("22003"));
        const QJsonObject row = server->rows("all_client_data", { { "item_id", "bigmrp" } }).first().toObject();
        QCOMPARE(row.value("data").toObject().value("dpr").toDouble(), 2.0);
    }

    void updateMissingADetailIsRefusedAndChangesNothing_data()
    {
        QTest::addColumn<QString>("param");
        QTest::addColumn<QJsonValue>("value"); // undefined: the parameter is left out
        QTest::newRow("no name") << "p_ans" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("no supplier") << "p_bbg" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("name as a list") << "p_ans" << QJsonValue(QJsonArray { "Napa" });
        QTest::newRow("location as an object") << "p_locat" << QJsonValue(QJsonObject { { "a", 1 } });
    }
    void updateMissingADetailIsRefusedAndChangesNothing()
    {
        QFETCH(QString, param);
        QFETCH(QJsonValue, value);
        awaitOk(client->rpc("add_item_with_totals", params("napapcs", 1.5, 1.2, 40)));
        const QJsonObject key { { "owner_uid", shop.uid }, { "item_id", "napapcs" } };
        const QJsonObject before = server->rows("all_client_data", key).first().toObject().value("data").toObject();
        QJsonObject args = edit("napapcs", 2);
        if (value.isUndefined())
            args.remove(param);
        else
            args.insert(param, value);
        QVERIFY(!failureOf(client->rpc("update_item_and_apply_pmrp", args)).message().isEmpty());
        QCOMPARE(server->rows("all_client_data", key).first().toObject().value("data").toObject(), before);
    }

    void aTakenIdFailsAsDuplicate()
    {
        awaitOk(client->rpc("add_item_with_totals", params("napapcs", 2, 1, 5)));
        const BackendError e = failureOf(client->rpc("add_item_with_totals", params("napapcs", 3, 2, 9)));
        QVERIFY2(AddItemRules::isDuplicateFailure(e.message() + " " + e.code()), qPrintable(e.message()));
        QCOMPARE(e.code(), QStringLiteral("23505"));
        // The first item is unchanged.
        const QJsonArray rows
            = server->rows("all_client_data", { { "owner_uid", shop.uid }, { "item_id", "napapcs" } });
        QCOMPARE(rows.first().toObject().value("htl").toDouble(), 5.0);
    }

    void refusesBadCalls_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::newRow("no id") << params("", 1, 1, 1);
        QTest::newRow("price not a number") << [] {
            auto p = params("x1", 1, 1, 1);
            p["p_dpr"] = "abc";
            return p;
        }();
        QTest::newRow("negative stock") << params("x2", 1, 1, -4);
        QTest::newRow("MRP too large for the stock value") << params("x4", 1e308, 1, 844);
        QTest::newRow("stock too large") << params("x5", 1, 1, 1e12);
        QTest::newRow("no stock") << [] {
            auto p = params("x3", 1, 1, 1);
            p.remove("p_htl");
            return p;
        }();
    }
    void refusesBadCalls()
    {
        QFETCH(QJsonObject, args);
        QVERIFY(!failureOf(client->rpc("add_item_with_totals", args)).message().isEmpty());
        QCOMPARE(server->rows("all_client_data", { { "owner_uid", shop.uid }, { "item_id", args.value("p_item_id") } })
                     .size(),
                 0);
    }

    void anotherAccountMayUseTheSameId()
    {
        awaitOk(client->rpc("add_item_with_totals", params("napapcs", 2, 1, 5)));
        SupabaseClient* other = fx->client("other");
        fx->signedIn(other, "other@example.com");
        awaitOk(other->rpc("add_item_with_totals", params("napapcs", 2, 1, 5)));
        QCOMPARE(server->rows("all_client_data", { { "item_id", "napapcs" } }).size(), 2);
    }

    void supplierUpsertKeepsUnsentColumns()
    {
        // The demo shop's suppliers carry their percent under the add form's key.
        for (const QString name : { "Square", "Beximco", "Incepta" }) {
            const auto rows
                = server->rows("cli_company", { { "won_uid", shop.uid }, { "comid", ItemId::supplierKey(name) } });
            QCOMPARE(rows.size(), 1);
            QVERIFY(rows.first().toObject().value("percents").toDouble() > 0);
        }
        server->updateRows("cli_company", { { "won_uid", shop.uid }, { "comid", "square" } }, { { "due", 500 } });
        const double buyTotal = server->rows("cli_company", { { "won_uid", shop.uid }, { "comid", "square" } })
                                    .first()
                                    .toObject()
                                    .value("bby")
                                    .toDouble();
        const QJsonObject row = AddItemRules::supplierRow(shop.uid, "Square", "7.5", QDateTime::currentDateTime());
        awaitOk(client->from("cli_company").upsert(row, "won_uid,comid").execute());
        const QJsonObject stored
            = server->rows("cli_company", { { "won_uid", shop.uid }, { "comid", "square" } }).first().toObject();
        QCOMPARE(stored.value("percents").toDouble(), 7.5);
        QCOMPARE(stored.value("due").toDouble(), 500.0);
        QCOMPARE(stored.value("bby").toDouble(), buyTotal);

        const QJsonObject pg = AddItemRules::supplierRow(shop.uid, "P&G", "", QDateTime::currentDateTime());
        awaitOk(client->from("cli_company").upsert(pg, "won_uid,comid").execute());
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
        QCOMPARE(localbackend::DemoShopSeeder::itemId("Napa Extra", "500mg", "Tablet", "", "pcs"),
                 ItemId::build("Napa Extra", "500mg", "Tablet", "", "pcs"));
        QCOMPARE(localbackend::DemoShopSeeder::itemId(QString::fromUtf8("নাপা"), "2.5 mg/5ml", "(Syrup)", "", "Pcs"),
                 ItemId::build(QString::fromUtf8("নাপা"), "2.5 mg/5ml", "(Syrup)", "", "Pcs"));
    }
};

QTEST_MAIN(TstItemProcedures)
#include "tst_item_procedures.moc"
