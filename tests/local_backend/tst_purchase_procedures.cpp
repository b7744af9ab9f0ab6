// apply_stock_action2 on the local backend: stock, prices, the supplier's figures and the dashboards' counters in one
// transaction, refused whole for a wrong owner or an unknown item, applied once per idempotency key.
#include "backend/supabase_client.h"
#include "client_backend_fixture.h"
#include "local_backend/local_backend.h"
#include "local_backend/local_store.h"
#include "task_error.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace localbackend;

class TstPurchaseProcedures : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        QVERIFY(ClientBackendFixture::startDemoShop(m_fx, m_backend, m_client, m_shop));
        addItem("alpha", 10, 100, 80);
        addItem("beta", 0, 50, 0);
    }
    void cleanup() { ClientBackendFixture::stopDemoShop(m_fx, m_backend, m_client); }

    void purchaseAppliesStockPricesSupplierAndCounters()
    {
        QJsonObject args = purchase({ item("alpha", 10, 120, 90.001), item("beta", 2.5, 60, 40) });
        args.insert("p_idempotency_key", "purchase:S1:stock");
        QHash<QString, double> before;
        for (const auto& [table, period] : periods()) {
            for (const auto& [chart, column] : counterColumns())
                before.insert(QString(table) + chart + column, counter(table, chart, period).value(column).toDouble());
        }
        QCOMPARE(call(args), QString());

        const QJsonObject alpha = itemRow("alpha");
        QCOMPARE(alpha.value("htl").toDouble(), 20.0);
        QCOMPARE(alpha.value("data").toObject().value("dpr").toDouble(), 120.0);
        // (10 x 80 + 10 x 90.001) / 20
        QCOMPARE(alpha.value("data").toObject().value("sfx").toDouble(), 85.001);
        const QJsonObject beta = itemRow("beta");
        QCOMPARE(beta.value("htl").toDouble(), 2.5); // a decimal quantity keeps its decimals
        QCOMPARE(beta.value("data").toObject().value("sfx").toDouble(), 40.0);

        const QJsonObject supplier = company("acmepharma");
        QCOMPARE(supplier.value("cname").toString(), QString("Acme Pharma"));
        QCOMPARE(supplier.value("due").toDouble(), 300.0);
        QCOMPARE(supplier.value("bby").toDouble(), 1000.0);
        QCOMPARE(supplier.value("bmp").toDouble(), 1350.0); // 10 x 120 + 2.5 x 60
        QVERIFY(!supplier.value("updated_at").toString().isEmpty());

        // Product purchases, their count, the adjustment and its count, in every period.
        const QList<double> grew { 1200, 1, 25, 1 };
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
        QCOMPARE(itemRow("alpha").value("htl").toDouble(), 20.0);
        QCOMPARE(company("acmepharma").value("due").toDouble(), 300.0);
        QCOMPARE(counter("daily_other_record", "chart_countb", "2019-03-04").value("cntd").toDouble(), 1.0);
    }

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
        QCOMPARE(supplier.value("due").toDouble(), 350.0);
        QCOMPARE(supplier.value("bby").toDouble(), 1010.0);
        QCOMPARE(supplier.value("bmp").toDouble(), 120.0);
    }

    void refusalsChangeNothing_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("error");
        QJsonObject wrongOwner = purchase({ item("alpha", 1, 100, 80) });
        wrongOwner.insert("p_owner_uid", "someone-else");
        QTest::newRow("another owner") << wrongOwner << "not the signed-in account";
        QTest::newRow("unknown second item")
            << purchase({ item("alpha", 5, 100, 80), item("nosuchitem", 1, 10, 5) }) << "Item not found: nosuchitem";
        QJsonObject below = purchase({ item("alpha", -11, 100, 80) });
        below.insert("p_reason", "Purchase Return");
        QTest::newRow("stock below 0") << below << "below 0";
        QJsonObject badNumber = purchase({ item("alpha", 1, 100, 80) });
        badNumber.insert("p_due", "lots");
        QTest::newRow("not a number") << badNumber << "p_due must be a number";
    }
    void refusalsChangeNothing()
    {
        QFETCH(QJsonObject, args);
        QFETCH(QString, error);
        // The data rows are made before the shop exists: the signed-in account goes in now.
        if (args.value("p_owner_uid").toString() != "someone-else")
            args.insert("p_owner_uid", m_shop.uid);
        const QJsonObject countersBefore = counter("total_other_record", "chartb", "total");
        QSignalSpy events(m_backend, &LocalBackend::rowChanged);
        const QString answer = call(args);
        QVERIFY2(answer.contains(error), qPrintable(answer));
        QCOMPARE(itemRow("alpha").value("htl").toDouble(), 10.0);
        QCOMPARE(itemRow("alpha").value("data").toObject().value("dpr").toDouble(), 100.0);
        QVERIFY(company("acmepharma").isEmpty());
        QCOMPARE(counter("total_other_record", "chartb", "total"), countersBefore);
        QCOMPARE(events.size(), 0);
    }

private:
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
    static QJsonObject item(const QString& id, double qty, double mrp, double buy)
    {
        return { { "item_id", id }, { "dqty", qty }, { "dmrp", mrp }, { "dbuy1", buy } };
    }
    QJsonObject purchase(const QList<QJsonObject>& items) const
    {
        QJsonArray list;
        for (const QJsonObject& i : items)
            list.append(i);
        return { { "p_owner_uid", m_shop.uid },
                 { "p_comid", "acmepharma" },
                 { "p_company_name", "Acme Pharma" },
                 { "p_items", list },
                 { "p_net_pay", 1000 },
                 { "p_paid_amount", 1200 },
                 { "p_paid_given", 875 },
                 { "p_due", 300 },
                 { "p_adjust", 25 },
                 { "p_reason", "Purchase" },
                 { "p_today", "2019-03-04" } };
    }
    static QList<QPair<const char*, QString>> periods()
    {
        return { { "daily_other_record", "2019-03-04" },
                 { "month_other_record", "2019-03" },
                 { "year_other_record", "2019" },
                 { "total_other_record", "total" } };
    }
    static QList<QPair<const char*, const char*>> counterColumns()
    {
        return { { "chartb", "cnth" }, { "chart_countb", "cntd" }, { "chartc", "cntf" }, { "chart_countb", "cntc" } };
    }
    QString call(const QJsonObject& args) { return taskError(m_client->rpc("apply_stock_action2", args)); }
    QJsonObject itemRow(const QString& id)
    {
        return m_backend->rows("all_client_data", { { "owner_uid", m_shop.uid }, { "item_id", id } })
            .first()
            .toObject();
    }
    QJsonObject company(const QString& comid)
    {
        const QJsonArray rows = m_backend->rows("cli_company", { { "won_uid", m_shop.uid }, { "comid", comid } });
        return rows.isEmpty() ? QJsonObject() : rows.first().toObject();
    }
    QJsonObject counter(const char* table, const char* chart, const QString& period)
    {
        const QJsonArray rows = m_backend->rows(
            QString::fromLatin1(table), { { "owner_uid", m_shop.uid }, { "chart", chart }, { "record_date", period } });
        return rows.isEmpty() ? QJsonObject() : rows.first().toObject();
    }

    std::unique_ptr<ClientBackendFixture> m_fx;
    LocalBackend* m_backend = nullptr;
    DemoShop m_shop;
    backend::SupabaseClient* m_client = nullptr;
};

QTEST_MAIN(TstPurchaseProcedures)
#include "tst_purchase_procedures.moc"
