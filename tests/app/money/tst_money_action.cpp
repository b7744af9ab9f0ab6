/*
 * Drives MoneyAction through test bodies made of named steps and checks how a failed run is kept
 * and resumed. Each test calls run(subject, split, total, body). A step that throws leaves a
 * pending record holding the first attempt's amounts and its done steps, and the next run for the
 * same subject uses that record to skip the finished steps. By default the record lives in the
 * step log file under TestEnv, or in a Journal of callbacks when one is given. init and cleanup
 * close the log so no handle carries from one test's folder into the next.
 */
#include "backend/supabase_client.h"
#include "db/operation_step_log.h"
#include "money/money_action.h"
#include "test_env.h"

#include <QCoroTimer>
#include <QtTest>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

/// Runs a task to its end; answers the failure's text, empty on success.
template <typename T> QString failureOf(QCoro::Task<T>&& task, T* result = nullptr)
{
    // The task is moved into a coroutine that catches any std::exception and answers its message,
    // so a failing run gives text instead of throwing out of waitFor; the value is written out
    // only when out is not null.
    auto wrapped = [](QCoro::Task<T> t, T* out) -> QCoro::Task<QString> {
        try {
            T value = co_await std::move(t);
            if (out)
                *out = value;
        } catch (const std::exception& e) {
            co_return QString::fromUtf8(e.what());
        }
        co_return QString();
    };
    // waitFor blocks until the wrapped coroutine ends, running an event loop meanwhile so timers
    // inside steps can fire.
    return QCoro::waitFor(wrapped(std::move(task), result));
}

/// A body of three steps that records which ran and fails a step while `failAt` names it.
struct ThreeSteps
{
    // Step names in the order they ran, across every run of this body; tests clear it between
    // runs.
    QStringList ran;
    // The key handed to each step, never cleared, so a retry's keys follow the first run's keys in
    // the same list.
    QStringList keys;
    // Name of the step that throws; empty lets every step succeed.
    QString failAt;

    MoneyAction::Body body()
    {
        // The lambda captures this, so the ThreeSteps must outlive every run of the returned body.
        return [this](MoneyAction& action) { return runAll(this, &action); };
    }

    static QCoro::Task<> runOne(ThreeSteps* s, QString name, QString key)
    {
        s->ran << name;
        s->keys << key;
        if (name == s->failAt)
            throw std::runtime_error("step failed");
        co_return;
    }

    static QCoro::Task<> runAll(ThreeSteps* s, MoneyAction* action)
    {
        for (const QString& name :
             { QStringLiteral("due"), QStringLiteral("book:cash"), QStringLiteral("book:bank") }) {
            // name is captured by value so each step's callable keeps its own name after the loop
            // moves on.
            const std::function<QCoro::Task<>(QString)> work = [s, name](QString key) { return runOne(s, name, key); };
            // A step already done in a pending record does not reach work, which
            // resumesWithTheFailedStep relies on.
            co_await action->step(name, work);
        }
    }
};

// Two methods whose sum, 100 + 50.26 = 150.26, is the total passed alongside this split in the
// runs below.
const PaymentSplit kSplit { { QStringLiteral("cash"), 100 }, { QStringLiteral("bank"), 50.26 } };

} // namespace

class TstMoneyAction : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnv> m_env;

private slots:
    // Every test keeps its step log in a Documents folder of its own.
    void init()
    {
        // Closes any log handle left open so the log next opens inside the new TestEnv's folder.
        OperationStepLog::close();
        m_env = std::make_unique<TestEnv>();
    }
    void cleanup()
    {
        OperationStepLog::close();
        m_env.reset();
    }

    void resumesWithTheFailedStep_data()
    {
        QTest::addColumn<QString>("failAt");
        QTest::addColumn<QStringList>("firstRun");
        QTest::newRow("first step") << "due" << QStringList { "due" };
        QTest::newRow("second step") << "book:cash" << QStringList { "due", "book:cash" };
        QTest::newRow("last step") << "book:bank" << QStringList { "due", "book:cash", "book:bank" };
    }
    void resumesWithTheFailedStep()
    {
        QFETCH(QString, failAt);
        QFETCH(QStringList, firstRun);
        MoneyAction action("due-collect");
        ThreeSteps steps;
        steps.failAt = failAt;
        // Failing at book:cash, for example, runs due and book:cash and then stops; afterwards the
        // action is not running and keeps a pending record with the split.
        QCOMPARE(failureOf(action.run("017", kSplit, 150.26, steps.body())), QString("step failed"));
        QCOMPARE(steps.ran, firstRun);
        QVERIFY(!action.isRunning());
        QVERIFY(action.pending("017").has_value());
        QCOMPARE(action.pending("017")->amounts, kSplit);

        // The retry starts with different amounts: the first attempt's stay, and only the failed step onward runs.
        steps.failAt.clear();
        steps.ran.clear();
        const QStringList firstKeys = steps.keys;
        bool done = false;
        QCOMPARE(failureOf(action.run("017", { { "cash", 999 } }, 999, steps.body()), &done), QString());
        QVERIFY(done);
        const QStringList all { "due", "book:cash", "book:bank" };
        // For failAt book:cash, indexOf gives 1 and mid(1) is book:cash, book:bank, so the steps
        // done in the first run are skipped.
        QCOMPARE(steps.ran, all.mid(all.indexOf(failAt)));
        // The failed step is sent again under the same key, so a backend that took it answers it as done.
        QCOMPARE(steps.keys.at(firstRun.size()), firstKeys.last());
        QVERIFY(!action.pending("017").has_value());
    }

    void amountsBelongToTheirSubject()
    {
        MoneyAction action("due-collect");
        ThreeSteps steps;
        steps.failAt = "book:cash";
        QCOMPARE(failureOf(action.run("017", kSplit, 150.26, steps.body())), QString("step failed"));
        // A failure for 017 leaves nothing pending under 018.
        QVERIFY(!action.pending("018").has_value());

        // Another customer's action starts fresh, with its own amounts and every step.
        steps.failAt.clear();
        steps.ran.clear();
        PaymentSplit seen;
        auto body = [&](MoneyAction& a) -> QCoro::Task<> {
            // current() inside the run gives the amounts in use; for a new subject these are the
            // ones passed in, not another subject's pending split.
            seen = a.current().amounts;
            co_await steps.body()(a);
        };
        QCOMPARE(failureOf(action.run("018", { { "cash", 20 } }, 20, body)), QString());
        QCOMPARE(seen, (PaymentSplit { { "cash", 20 } }));
        QCOMPARE(steps.ran, (QStringList { "due", "book:cash", "book:bank" }));
        // After 018 has run, no pending record for 017 remains either.
        QVERIFY(!action.pending("017").has_value());
    }

    void aKilledProgramResumesFromTheStepLog()
    {
        QString operation;
        {
            MoneyAction before("due-collect");
            ThreeSteps steps;
            steps.failAt = "book:bank";
            QCOMPARE(failureOf(before.run("017", kSplit, 150.26, steps.body())), QString("step failed"));
            // The operation id names the entry in the log; it is read before the action is
            // destroyed.
            operation = before.pending("017")->operationId;
        }
        // The program ends: its handle on the log goes, the file stays.
        OperationStepLog::close();
        // The file still lists that one operation, with the two steps done before book:bank
        // failed.
        QCOMPARE(OperationStepLog::ids("due-collect"), QStringList { operation });
        QCOMPARE(OperationStepLog::doneSteps("due-collect", operation), (QStringList { "due", "book:cash" }));

        // A new action on the same name reads the pending record back from the log, with split and
        // total intact.
        MoneyAction after("due-collect");
        const auto pending = after.pending("017");
        QVERIFY(pending.has_value());
        QCOMPARE(pending->amounts, kSplit);
        QCOMPARE(pending->total, 150.26);
        ThreeSteps steps;
        // An empty split and a zero total: the resumed run uses the recorded amounts, and only
        // book:bank runs.
        QCOMPARE(failureOf(after.run("017", {}, 0, steps.body())), QString());
        QCOMPARE(steps.ran, QStringList { "book:bank" });
        // A step key is the operation id, a colon and the step name, so it stays the same across
        // program runs.
        QCOMPARE(steps.keys, QStringList { operation + ":book:bank" });
        // Finishing removes the operation from the log.
        QVERIFY(OperationStepLog::ids("due-collect").isEmpty());
    }

    void aJournalOfItsOwnKeepsTheRecord()
    {
        std::optional<MoneyAction::Record> kept;
        // The three callbacks load, store and drop the record, here in the local optional.
        const MoneyAction::Journal journal { [&] { return kept; }, [&](const MoneyAction::Record& r) { kept = r; },
                                             [&] { kept.reset(); } };
        MoneyAction action("due-collect", journal);
        ThreeSteps steps;
        steps.failAt = "book:cash";
        QCOMPARE(failureOf(action.run("017", kSplit, 150.26, steps.body())), QString("step failed"));
        QVERIFY(kept.has_value());
        // Only due finished before book:cash threw.
        QCOMPARE(kept->doneSteps, QSet<QString> { "due" });
        // With a journal of its own, the action writes nothing to the step log.
        QVERIFY(OperationStepLog::ids("due-collect").isEmpty());
    }

    void aSecondStartWhileOneRunsIsRefused()
    {
        MoneyAction action("due-collect");
        int started = 0;
        auto slow = [&](MoneyAction& a) -> QCoro::Task<> {
            ++started;
            co_await a.step("due", [](QString) -> QCoro::Task<> { co_await QCoro::sleepFor(30ms); });
        };
        // The first run is started but not awaited; it reaches the 30 ms sleep inside due and
        // stays running.
        QCoro::Task<bool> first = action.run("017", kSplit, 150.26, slow);
        QVERIFY(action.isRunning());
        bool second = true;
        // A second run for the same subject while the first is running ends without error but
        // answers false, and its body never starts.
        QCOMPARE(failureOf(action.run("017", kSplit, 150.26, slow), &second), QString());
        QVERIFY(!second);
        bool firstDone = false;
        QCOMPARE(failureOf(std::move(first), &firstDone), QString());
        QVERIFY(firstDone);
        QCOMPARE(started, 1);
        QVERIFY(!action.isRunning());
    }

    void theLedgerBooksEachMethodOnce()
    {
        MoneyAction action("due-collect");
        QStringList booked;
        auto body = [&](MoneyAction& a) -> QCoro::Task<> {
            const auto ledger = a.bookingLedger();
            for (const auto& [key, amount] : a.current().amounts) {
                if (ledger.isBooked(key))
                    continue;
                // Throws once for bank, only while cash is the one method booked so far, which is
                // the state during the first run.
                if (key == "bank" && booked.count("bank") == 0 && booked.contains("cash") && booked.size() == 1) {
                    booked << "bank-failed";
                    throw std::runtime_error("bank down");
                }
                booked << key;
                // The mark is kept with the action, so the second run finds cash booked and skips
                // it.
                ledger.markBooked(key);
            }
            co_return;
        };
        QCOMPARE(failureOf(action.run("017", kSplit, 150.26, body)), QString("bank down"));
        QCOMPARE(failureOf(action.run("017", kSplit, 150.26, body)), QString());
        // cash is booked once; bank fails once and is booked on the retry.
        QCOMPARE(booked, (QStringList { "cash", "bank-failed", "bank" }));
    }

    void onlyAnAnsweredRefusalCountsAsNothingWritten_data()
    {
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<bool>("refused");
        QTest::newRow("bad request") << 400 << true;
        QTest::newRow("not found") << 404 << true;
        QTest::newRow("no answer") << 0 << false;
        QTest::newRow("server error") << 500 << false;
        QTest::newRow("gateway time-out") << 504 << false;
    }
    void onlyAnAnsweredRefusalCountsAsNothingWritten()
    {
        QFETCH(int, httpStatus);
        QFETCH(bool, refused);
        // Only a BackendError with status 400 or 404 counts as refused; status 0, meaning no
        // answer, and 5xx do not, nor does any other exception type.
        QCOMPARE(MoneyAction::wasRefused(std::make_exception_ptr(backend::BackendError("x", httpStatus))), refused);
        QVERIFY(!MoneyAction::wasRefused(std::make_exception_ptr(std::runtime_error("x"))));
    }
};

QTEST_GUILESS_MAIN(TstMoneyAction)
#include "tst_money_action.moc"
