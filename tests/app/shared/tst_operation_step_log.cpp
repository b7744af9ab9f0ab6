// The step log of multi-step saves: kinds kept apart, values captured beside the steps, the checkout's older rows
// carried over.
#include "common/sqlite_db.h"
#include "db/counter_data_folder.h"
#include "shared/operation_step_log.h"
#include "test_env.h"

#include <QDir>
#include <QtTest>

#include <memory>

// Each slot runs between init and cleanup, so every slot starts with the log closed inside a fresh
// environment.
class TstOperationStepLog : public QObject
{
    Q_OBJECT
private slots:
    // Closing before the environment is replaced means the next log call opens within the new
    // environment, not an earlier slot's.
    void init()
    {
        OperationStepLog::close();
        m_env = std::make_unique<TestEnv>();
    }
    void cleanup()
    {
        OperationStepLog::close();
        m_env.reset();
    }

    // Entries are keyed by kind and id. The same id under another kind is separate, and clear
    // removes only its own kind's entry.
    void kindsAreKeptApart()
    {
        // Argument order is kind, id, fingerprint, step.
        OperationStepLog::markDone("purchase", "P-1", "fp", "stock");
        OperationStepLog::markDone("checkout", "ADMIN-00001", "lines", "final_memo");
        QVERIFY(OperationStepLog::isDone("purchase", "P-1", "stock"));
        QVERIFY(!OperationStepLog::isDone("checkout", "P-1", "stock"));
        QCOMPARE(OperationStepLog::ids("checkout"), QStringList { "ADMIN-00001" });
        QCOMPARE(OperationStepLog::ids("purchase"), QStringList { "P-1" });
        OperationStepLog::clear("checkout", "ADMIN-00001");
        QVERIFY(OperationStepLog::isDone("purchase", "P-1", "stock"));
    }

    void stepsAndValuesSurviveAReopen()
    {
        const QJsonObject values { { "lines", QJsonArray { QJsonObject { { "item_id", "napa" }, { "qty", 2.5 } } } },
                                   { "invoice_text", "Purchase\n\nNapa | Qty: 2.5" } };
        OperationStepLog::setValues("purchase", "P-2", values);
        OperationStepLog::markDone("purchase", "P-2", "fp", "stock");
        OperationStepLog::markDone("purchase", "P-2", "fp", "pay:cash");
        // Calls after close() still work, which shows the log reopens on demand and reads back
        // what was written.
        OperationStepLog::close(); // as a restarted program finds it
        QCOMPARE(OperationStepLog::valuesOf("purchase", "P-2").value_or(QJsonObject()), values);
        // Steps come back in the order they were marked.
        QCOMPARE(OperationStepLog::doneSteps("purchase", "P-2"), (QStringList { "stock", "pay:cash" }));
        QCOMPARE(OperationStepLog::ids("purchase"), QStringList { "P-2" });
        OperationStepLog::clear("purchase", "P-2");
        QVERIFY(!OperationStepLog::valuesOf("purchase", "P-2"));
        QVERIFY(OperationStepLog::ids("purchase").isEmpty());
    }

    // The calls take kind, id, attempt number and fingerprint. A sent step is kept apart from done
    // steps, and forgetSent also drops its done mark. A new attempt clears the done steps.
    void attemptsForgetTheOldSteps()
    {
        OperationStepLog::startAttempt("return", "R-1", 1, "a");
        OperationStepLog::markSent("return", "R-1", "stock");
        OperationStepLog::markDone("return", "R-1", "a", "stock");
        QCOMPARE(OperationStepLog::sentSteps("return", "R-1"), QStringList { "stock" });
        OperationStepLog::forgetSent("return", "R-1", "stock");
        QVERIFY(!OperationStepLog::isDone("return", "R-1", "stock"));
        OperationStepLog::markDone("return", "R-1", "a", "stock");
        OperationStepLog::startAttempt("return", "R-1", 2, "b");
        QVERIFY(OperationStepLog::doneSteps("return", "R-1").isEmpty());
        QCOMPARE(OperationStepLog::attemptOf("return", "R-1")->number, 2);
        QCOMPARE(OperationStepLog::attemptOf("return", "R-1")->fingerprint, QString("b"));
    }

    // Closes the log, then writes checkout tables in an older layout into checkout_steps.db. The
    // braces end the database object's lifetime before the log opens the file. Its done steps,
    // attempt number, sent steps and fingerprint must then all read back under the "checkout"
    // kind.
    void checkoutRowsOfTheEarlierLayoutAreKept()
    {
        OperationStepLog::close();
        {
            SqliteDb db(QDir(CounterDataFolder::ensure()).filePath("checkout_steps.db"));
            db.exec("CREATE TABLE checkout_step (memo_id TEXT NOT NULL, fingerprint TEXT NOT NULL, step TEXT NOT "
                    "NULL, done_at TEXT NOT NULL, PRIMARY KEY (memo_id, step))");
            db.exec("CREATE TABLE checkout_attempt (memo_id TEXT PRIMARY KEY, attempt INTEGER NOT NULL, fingerprint "
                    "TEXT NOT NULL)");
            db.exec("CREATE TABLE checkout_sent (memo_id TEXT NOT NULL, step TEXT NOT NULL, PRIMARY KEY (memo_id, "
                    "step))");
            db.run("INSERT INTO checkout_step VALUES ('ADMIN-00009', 'fp9', 'sell_history', 'x')");
            db.run("INSERT INTO checkout_step VALUES ('ADMIN-00009', 'fp9', 'item_amounts', 'y')");
            db.run("INSERT INTO checkout_attempt VALUES ('ADMIN-00009', 3, 'fp9')");
            db.run("INSERT INTO checkout_sent VALUES ('ADMIN-00009', 'due_record')");
        }
        QCOMPARE(OperationStepLog::ids("checkout"), QStringList { "ADMIN-00009" });
        QCOMPARE(OperationStepLog::doneSteps("checkout", "ADMIN-00009"),
                 (QStringList { "sell_history", "item_amounts" }));
        QCOMPARE(OperationStepLog::attemptOf("checkout", "ADMIN-00009")->number, 3);
        QCOMPARE(OperationStepLog::sentSteps("checkout", "ADMIN-00009"), QStringList { "due_record" });
        QCOMPARE(OperationStepLog::fingerprintOf("checkout", "ADMIN-00009").value_or(QString()), QString("fp9"));
    }

private:
    // Held by pointer so that init can build a new environment for each slot and cleanup can
    // destroy it after the log is closed.
    std::unique_ptr<TestEnv> m_env;
};

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstOperationStepLog)
#include "tst_operation_step_log.moc"
