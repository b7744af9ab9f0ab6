// The shared catalogue the add-item page searches: seeded once from the medicine catalogue's generator, readable
// by every signed-in account by item id prefix, written by the server alone.
#include "backend_fixture.h"
#include "catalogue/medicine_catalogue.h"
#include "local_backend/demo_shop_seeder.h"
#include "test_env.h"

#include <QtTest>

class TstGlobalItemDictionary : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<BackendFixture> m_f;

private slots:
    void init()
    {
        // The environment is made before the fixture and, in cleanup, dropped after it, so the
        // backend never outlives it.
        m_env = std::make_unique<TestEnv>();
        m_f = std::make_unique<BackendFixture>();
        // Every test starts from a server where one demo shop has been seeded, and that seed fills
        // the shared dictionary.
        localbackend::DemoShopSeeder::seed(*m_f->backend, "demo@example.com", "demo-password");
    }
    void cleanup()
    {
        m_f.reset();
        m_env.reset();
    }

    void seededFromTheCatalogueOnce()
    {
        const QJsonArray rows = m_f->backend->rows("global_item_dictionary");
        // Between 251 and 300 rows after the first seed; the count is printed when the check
        // fails.
        QVERIFY2(rows.size() > 250 && rows.size() <= 300, qPrintable(QString::number(rows.size())));
        // A second shop seeded on the same server adds no copies of the shared rows.
        localbackend::DemoShopSeeder::seed(*m_f->backend, "other@example.com", "demo-password");
        QCOMPARE(m_f->backend->rows("global_item_dictionary").size(), rows.size());

        QSet<QString> catalogueIds;
        // Regenerates the catalogue with the shipped seed and row count, so shared counts the
        // dictionary rows whose item id the generator also produces.
        for (const catalogue::Row& r : catalogue::generate(catalogue::kShippedSeed, catalogue::kShippedRows))
            catalogueIds.insert(r.iid);
        int shared = 0, tables = 0, plain = 0;
        for (const QJsonValue& v : rows) {
            const QJsonObject row = v.toObject();
            shared += catalogueIds.contains(row.value("item_id").toString()) ? 1 : 0;
            // Each row's details carry a mode, and the checks after the loop need more than 50
            // rows of each of table and plain.
            const QString mode = row.value("details").toObject().value("mode").toString();
            tables += mode == "table" ? 1 : 0;
            plain += mode == "plain" ? 1 : 0;
            QVERIFY(!row.value("unit_type").toString().isEmpty());
            QVERIFY(row.value("category_name").toString().startsWith("Medicine"));
            QVERIFY(row.value("buy_price").toDouble() > 0);
        }
        QVERIFY(shared > 50);
        QVERIFY(tables > 50 && plain > 50);
    }

    void anySignedInAccountSearchesByPrefix()
    {
        const auto [uid, token] = m_f->signUp("reader@example.com");
        Q_UNUSED(uid);
        const QString id = m_f->backend->rows("global_item_dictionary").first().toObject().value("item_id").toString();
        // The first three characters are upper-cased, so the search has to match regardless of
        // case: an id starting abc is sent as ABC*, and every hit must start with abc.
        const QByteArray prefix = id.left(3).toUpper().toUtf8();
        const HttpAnswer a
            = m_f->get("/rest/v1/global_item_dictionary?select=*&item_id=ilike." + prefix + "*&limit=10", token);
        QCOMPARE(a.status, 200);
        const QJsonArray found = a.array();
        // The row the prefix came from should be found, and limit=10 caps the answer.
        QVERIFY(!found.isEmpty() && found.size() <= 10);
        for (const QJsonValue& v : found)
            QVERIFY(v.toObject().value("item_id").toString().startsWith(QString::fromUtf8(prefix).toLower()));

        // Written by the server alone.
        QCOMPARE(m_f->post("/rest/v1/global_item_dictionary", QJsonObject { { "item_id", "forged" } }, token).status,
                 403);
        // A PATCH naming an existing row by its exact id is refused with 403, just as the insert
        // is, for an account that only signed up.
        QCOMPARE(m_f->send("PATCH", "/rest/v1/global_item_dictionary?item_id=eq." + id.toUtf8(), R"({"mrp":1})", token)
                     .status,
                 403);
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstGlobalItemDictionary)
#include "tst_global_item_dictionary.moc"
