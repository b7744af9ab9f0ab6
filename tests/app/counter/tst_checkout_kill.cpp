/*
 * Runs the Save & New kill scenario against a local backend. Each data row names one backend step
 * and whether the child is stopped before that step is applied or after it is applied but before
 * its answer arrives. KillTestShop starts the child program, killDuring stops it at that step, and
 * restart runs it again and returns the JSON of what its panel showed. The test then reads the
 * backend rows and the local tables and preferences to check each result.
 */
#include "common/sqlite_db.h"
#include "counter/memo_number.h"
#include "db/final_memo_db.h"
#include "db/memo_db.h"
#include "kill_child_harness.h"
#include "local_backend/local_backend.h"
#include "platform/preferences.h"
#include "recorded_sales.h"
#include "test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QtTest>

#include <memory>

using namespace localbackend;

/// The counter's Save & New killed with SIGKILL while a backend step is under way: after the restart the memo is
/// back on the panel whole, and saving it again stores the sale once, never lost and never doubled.
class TstCheckoutKill : public QObject
{
    Q_OBJECT
private slots:
    // One environment for the whole class, released in cleanupTestCase. Each data row gets its own
    // backend folder under its path.
    void initTestCase() { m_env = std::make_unique<TestEnv>(); }
    void cleanupTestCase()
    {
        // The local memo databases are closed before m_env is reset.
        MemoDB::close();
        FinalMemoDB::close();
        m_env.reset();
    }

    void killedSaveIsSavedOnceAfterRestart_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("applied");
        // The four backend steps of a save, each named by the procedure the counter calls. With
        // two kill points each, there are eight rows.
        const QList<QPair<const char*, QString>> steps { { "sale history", "save_sell_history_and_memo" },
                                                         { "payment booking", "increment_client_payment_method" },
                                                         { "item totals",
                                                           "apply_company_itemdaymonthlfst_amount_updates" },
                                                         { "due record", "save_customer_due_record" } };
        // Killed while the step is on its way to the backend, or after the backend applied it but before its
        // answer reached the program.
        for (const auto& [name, step] : steps) {
            QTest::addRow("%s, not yet applied", name) << step << false;
            QTest::addRow("%s, applied, answer held", name) << step << true;
        }
    }
    void killedSaveIsSavedOnceAfterRestart()
    {
        QFETCH(QString, step);
        QFETCH(bool, applied);
        // ++m_run gives each row a new backend folder, so totals from an earlier row never add to
        // this one.
        KillTestShop run(m_env->path() + "/backend-" + QString::number(++m_run), QStringLiteral(CHECKOUT_KILL_CHILD));
        QString error;
        QVERIFY2(run.start(&error), qPrintable(error));
        LocalBackend& backend = run.backend();
        const DemoShop& shop = run.shop();
        // Writes the draft lines and the panel's preferences that the child reads when it starts.
        openMemo(shop.uid);
        // The memo's lines were sold at the counter.
        recordSales(backend, shop.uid,
                    { QJsonObject { { "item_id", "napa" }, { "qty", 6 } },
                      QJsonObject { { "item_id", "seclo" }, { "qty", 4 } } });

        // killDuring reports problems through QTest checks, so a failure is caught right after it.
        run.killDuring(step, applied);
        if (QTest::currentTestFailed())
            return;

        // After the restart the panel showed the memo whole, under the number it had reserved.
        const QJsonObject shown = run.restart();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(shown.value("lines").toInt(), 2);
        QCOMPARE(shown.value("mobile").toString(), QString("01711"));
        QCOMPARE(shown.value("name").toString(), QString("Rahim"));
        QCOMPARE(shown.value("paid").toString(), QString("60"));
        // Reservation 7 for the user admin is expected to show as ADMIN-00007, the number set up
        // in openMemo.
        QCOMPARE(shown.value("number").toString(), QString("ADMIN-00007"));
        QVERIFY(shown.value("reserved").toBool());

        // Every total changed exactly once.
        QCOMPARE(backend.rows("sell_history").size(), 2);
        // The cash booking is counted once: count 1 and amount 60, the paid value set in openMemo.
        const QJsonObject cash = backend.rows("client_payment_method", { { "method_key", "cash" } }).first().toObject();
        QCOMPARE(cash.value("count").toDouble(), 1.0);
        QCOMPARE(cash.value("amount").toDouble(), 60.0);
        QCOMPARE(backend.rows("day_item_sell").size(), 2);
        // The chart totals are read from their "total" rows: 1 memo; 100 charged (line totals 60 +
        // 40); 10 pieces (6 + 4).
        QCOMPARE(total(backend, "chart_counta", "cnth"), 1.0);
        QCOMPARE(total(backend, "charta", "cntc"), 100.0);
        QCOMPARE(total(backend, "sell_items", "cnta"), 10.0);
        const QJsonObject record
            = backend.rows("customer_due", { { "customer", "record" }, { "mobile", "01711" } }).first().toObject();
        QCOMPARE(record.value("buy_hist").toArray().size(), 1);
        QCOMPARE(record.value("amount").toDouble(), 40.0);
        QCOMPARE(backend.rows("customer_due", { { "customer", "person" }, { "mobile", "01711" } })
                     .first()
                     .toObject()
                     .value("amount")
                     .toDouble(),
                 40.0);
        // On this machine the sale ended as a final memo, the draft is empty and the reserved
        // number is released.
        QVERIFY(FinalMemoDB::getFinalMemoByMemoId(shop.uid, "ADMIN-00007"));
        QCOMPARE(MemoDB::database().scalar("SELECT COUNT(*) FROM memo_draft").toInt(), 0);
        QVERIFY(!Preferences(KillChildSession::screenPreferencesPath()).contains("memo_locked_no"));
    }

private:
    void openMemo(const QString& uid)
    {
        SqliteDb& db = MemoDB::database();
        db.run("DELETE FROM memo_draft");
        // Removes any final memo with this number left from an earlier row. Otherwise the local
        // history would refuse the insert.
        FinalMemoDB::deleteMemo(uid, "ADMIN-00007");
        // The two lines have quantities 6 and 4 at unit price 10. Their tp values are 60 and 40,
        // which gives the sub total of 100.
        for (const auto& [h, item, qty] : { std::tuple { "h1", "napa", 6 }, std::tuple { "h2", "seclo", 4 } })
            db.run("INSERT INTO memo_draft (history_id, item_id, name, company, qty, up, sfx, tp, bby, bmp, csp, "
                   "sell_date, created_at) VALUES (?, ?, ?, 'Beximco', ?, 10, 8, ?, ?, ?, ?, '2025-03-04', "
                   "'2025-03-04T10:15:00')",
                   { h, item, item, qty, qty * 10, qty * 8, qty * 10, qty * 10 });
        Preferences prefs(KillChildSession::screenPreferencesPath());
        // Cleared so no key from a previous row's run is carried over.
        prefs.clear();
        prefs.setString("uid", uid);
        prefs.setString("username", "admin");
        // Saves number 7 as reserved for this shop and user.
        MemoNumber::saveReservation(prefs, { true, 7 }, uid, "admin");
        prefs.setString("memo_draft_paid", "60");
        prefs.setString("memo_draft_customer_mobile", "01711");
        prefs.setString("memo_draft_customer_name", "Rahim");
    }

    // Reads a chart's running total from its row whose record_date is "total". A chart with no
    // such row yet counts as 0.
    static double total(LocalBackend& backend, const char* chart, const char* column)
    {
        const QJsonArray rows = backend.rows("total_other_record", { { "chart", chart }, { "record_date", "total" } });
        return rows.isEmpty() ? 0.0 : rows.first().toObject().value(column).toDouble();
    }

    std::unique_ptr<TestEnv> m_env;
    int m_run = 0;
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstCheckoutKill)
#include "tst_checkout_kill.moc"
