#include "db/line_list_store.h"
#include "kill_child_harness.h"
#include "local_backend/local_backend.h"
#include "platform/preferences.h"
#include "shared/operation_step_log.h"
#include "test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

using namespace localbackend;

/// The purchase save killed with SIGKILL during its first payment booking: after the restart the page shows the list
/// read-only and Save finishes the rest, with the stock and the supplier's due changed once and the method booked once.
class TstPurchaseKill : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_env = std::make_unique<TestEnv>(); }
    void cleanupTestCase()
    {
        OperationStepLog::close();
        StockUpdateDB::store().close();
        m_env.reset();
    }

    void killedDuringTheFirstBooking_data()
    {
        QTest::addColumn<bool>("applied");
        // Killed while the booking is on its way, or after the backend applied it but before its answer arrived.
        QTest::newRow("not yet applied") << false;
        QTest::newRow("applied, answer held") << true;
    }
    void killedDuringTheFirstBooking()
    {
        QFETCH(bool, applied);
        KillTestShop run(m_env->path() + "/backend-" + QString::number(++m_run), QStringLiteral(PURCHASE_KILL_CHILD));
        QString error;
        QVERIFY2(run.start(&error), qPrintable(error));
        LocalBackend& backend = run.backend();
        const DemoShop& shop = run.shop();
        // The demo shop comes with invoices of its own; this purchase adds one.
        const qsizetype invoicesBefore = backend.rows("cli_invoice", { { "won_uid", shop.uid } }).size();
        backend.insertRow("all_client_data",
                          { { "owner_uid", shop.uid },
                            { "item_id", "alpha" },
                            { "htl", 10 },
                            { "jfx", "" },
                            { "data", QJsonObject { { "isr", "alpha" }, { "dpr", 30 }, { "sfx", 20 } } } });
        openList();

        const QString step = "increment_client_payment_method";
        run.killDuring(step, applied);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(stock(backend, shop), 14.0); // the stock step was done before the booking

        const QJsonObject shown = run.restart();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(shown.value("lines").toInt(), 1);
        QVERIFY(shown.value("readOnly").toBool());

        QCOMPARE(stock(backend, shop), 14.0);
        QCOMPARE(backend.rows("cli_company", { { "won_uid", shop.uid }, { "comid", "acme" } })
                     .first()
                     .toObject()
                     .value("due")
                     .toDouble(),
                 0.0);
        const QJsonObject cash
            = backend.rows("client_payment_method", { { "uid", shop.uid }, { "method_key", "cash" } })
                  .first()
                  .toObject();
        QCOMPARE(cash.value("count").toDouble(), 1.0);
        QCOMPARE(cash.value("amount").toDouble(), -100.0);
        QCOMPARE(backend.rows("cli_invoice", { { "won_uid", shop.uid } }).size(), invoicesBefore + 1);
        QVERIFY(StockUpdateDB::getItems().isEmpty());
    }

private:
    void openList()
    {
        StockUpdateDB::clearAll();
        LineListEntry e;
        e.itemId = "alpha";
        e.fullName = "alpha ()";
        e.qty = "4";
        e.dialogMrp = "30";
        e.tbuy = "100";
        e.currentHtl = "10";
        e.currentDpr = "30";
        e.currentSfx = "20";
        StockUpdateDB::insertItem(e);
        // The child page's preferences (its folders are the test's).
        Preferences prefs(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/page-prefs.json");
        prefs.clear();
        prefs.setString("purchase_current_company", "Acme");
        OperationStepLog::close();
    }

    static double stock(LocalBackend& backend, const DemoShop& shop)
    {
        return backend.rows("all_client_data", { { "owner_uid", shop.uid }, { "item_id", "alpha" } })
            .first()
            .toObject()
            .value("htl")
            .toDouble();
    }

    std::unique_ptr<TestEnv> m_env;
    int m_run = 0;
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstPurchaseKill)
#include "tst_purchase_kill.moc"
