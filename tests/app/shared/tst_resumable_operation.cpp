#include "backend/supabase_client.h"
#include "core/log_categories.h"
#include "message_log_capture.h"
#include "shared/operation_step_log.h"
#include "shared/resumable_operation.h"
#include "test_env.h"

#include <QCoroTimer>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

template <typename T> QString failureOf(QCoro::Task<T>&& task, T* result = nullptr)
{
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
    return QCoro::waitFor(wrapped(std::move(task), result));
}

/// A backend of three keyed steps: applies each key once (as the server's ledger does), can lose the answer of
/// a step after applying it (a time-out) or refuse it, and takes a step back by its key.
struct Backend
{
    QMap<QString, QJsonObject> applied; // key -> values sent
    QStringList calls; // step names in the order they were called
    QStringList reverted;
    QString loseAnswerOf; // applied, then the answer is lost
    QString refuse; // answered 400, nothing applied
    bool revertFails = false;
    int revertsAnswered = -1; // when not -1: how many more take-backs are answered before the rest time out

    ResumableOperation::Revert revert()
    {
        return [this](QString key) -> QCoro::Task<> {
            if (revertFails || revertsAnswered == 0)
                throw backend::BackendError(QStringLiteral("Request timed out"), 0);
            if (revertsAnswered > 0)
                --revertsAnswered;
            reverted << key;
            applied.remove(key);
            co_return;
        };
    }

    ResumableOperation::Body body()
    {
        return [this](ResumableOperation& op) { return runAll(this, &op); };
    }

    static QCoro::Task<> runAll(Backend* b, ResumableOperation* op)
    {
        // Built outside the coroutine's statements: g++ 12 mishandles braced lists across a co_await.
        const QStringList names = stepNames();
        for (const QString& name : names) {
            const QJsonObject sent = sentValues(*op);
            co_await op->step(name, stepWork(b, name, sent));
        }
    }

    static QStringList stepNames() { return { "due", "book:cash", "daily" }; }

    static QJsonObject sentValues(const ResumableOperation& op)
    {
        return { { "total", op.entry().total }, { "at", op.entry().values.value("at") } };
    }

    static std::function<QCoro::Task<>(QString)> stepWork(Backend* b, QString name, QJsonObject sent)
    {
        return [b, name, sent](QString key) -> QCoro::Task<> {
            b->calls << name;
            if (name == b->refuse)
                throw backend::BackendError(QStringLiteral("Refused"), 400);
            // As the server's ledger: a key taken back stays taken back, and sending it again applies nothing.
            if (b->reverted.contains(key))
                co_return;
            if (!b->applied.contains(key))
                b->applied.insert(key, sent);
            if (name == b->loseAnswerOf)
                throw backend::BackendError(QStringLiteral("Request timed out"), 0);
            co_return;
        };
    }
};

ResumableOperation::Entry entry(double total, const QString& at = QStringLiteral("10:00"))
{
    return { QStringLiteral("017"), { { QStringLiteral("cash"), total } }, total, { { "at", at } } };
}

} // namespace

class TstResumableOperation : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnv> m_env;

private slots:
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

    // A lost answer keeps the captured entry and keys: the retry (even one offering other values, or one in a
    // restarted program) sends what the first attempt sent and books each step once.
    void aLostAnswerIsFinishedWithTheCapturedEntry_data()
    {
        QTest::addColumn<QString>("lostAt");
        QTest::addColumn<bool>("restart");
        QTest::newRow("first step") << "due" << false;
        QTest::newRow("middle step") << "book:cash" << false;
        QTest::newRow("last step, restarted") << "daily" << true;
        QTest::newRow("first step, restarted") << "due" << true;
    }
    void aLostAnswerIsFinishedWithTheCapturedEntry()
    {
        QFETCH(QString, lostAt);
        QFETCH(bool, restart);
        Backend backend;
        backend.loseAnswerOf = lostAt;
        auto op = std::make_unique<ResumableOperation>("due-collect", nullptr, QString("acct-1"), backend.revert());
        QCOMPARE(failureOf(op->run(entry(150), backend.body())), QString("Request timed out"));
        const auto kept = op->pending("017");
        QVERIFY(kept.has_value());
        QCOMPARE(kept->entry, entry(150));
        if (restart) {
            op.reset();
            OperationStepLog::close();
            op = std::make_unique<ResumableOperation>("due-collect", nullptr, QString("acct-1"), backend.revert());
        }
        const QMap<QString, QJsonObject> before = backend.applied;
        backend.loseAnswerOf.clear();
        bool done = false;
        QCOMPARE(failureOf(op->resume("017", backend.body()), &done), QString());
        QVERIFY(done);
        QCOMPARE(backend.applied.size(), 3);
        for (auto it = before.begin(); it != before.end(); ++it)
            QCOMPARE(backend.applied.value(it.key()), it.value());
        for (const QString& key : backend.applied.keys())
            QVERIFY2(key.startsWith(kept->operationId + ':'), qPrintable(key));
        QVERIFY(backend.reverted.isEmpty());
        QVERIFY(!op->pending("017"));
    }

    // Each step is one line named from the step, in the order the steps ran, in the category of the feature that
    // runs the operation: a failure names the step it stopped at, a resumed run the steps it skips.
    void eachStepIsOneLineInTheFeaturesCategory_data()
    {
        QTest::addColumn<bool>("purchases");
        QTest::newRow("the feature's category") << true;
        QTest::newRow("money's unless set") << false;
    }
    void eachStepIsOneLineInTheFeaturesCategory()
    {
        QFETCH(bool, purchases);
        Backend backend;
        backend.loseAnswerOf = "book:cash";
        ResumableOperation op("purchase", nullptr, "acct-1", backend.revert());
        if (purchases)
            op.setLogCategory(&lcPurchases);
        MessageLogCapture log({ purchases ? "corvanta.purchases" : "corvanta.money" });
        QCOMPARE(failureOf(op.run(entry(150), backend.body())), QString("Request timed out"));
        const QString id = op.pending("017")->operationId;
        QCOMPARE(log.lines(),
                 (QStringList { id + " step due done", id + " step book:cash failed: Request timed out" }));

        log.clear();
        backend.loseAnswerOf.clear();
        QCOMPARE(failureOf(op.run(entry(150), backend.body())), QString());
        QCOMPARE(log.lines(),
                 (QStringList { id + " resumed", id + " step due already done", id + " step book:cash done",
                                id + " step daily done" }));
    }

    // A run for the same subject with the same entry is the same action: it resumes.
    void theSameEntryResumes()
    {
        Backend backend;
        backend.loseAnswerOf = "book:cash";
        ResumableOperation op("due-collect", nullptr, "acct-1", backend.revert());
        QCOMPARE(failureOf(op.run(entry(150), backend.body())), QString("Request timed out"));
        backend.loseAnswerOf.clear();
        backend.calls.clear();
        QCOMPARE(failureOf(op.run(entry(150), backend.body())), QString());
        QCOMPARE(backend.calls, (QStringList { "book:cash", "daily" }));
        QCOMPARE(backend.applied.size(), 3);
    }

    // A changed entry after a partial save takes back every sent step, latest first, then starts over with
    // new keys: only the new entry stays booked.
    void aChangedEntryTakesBackWhatWasSent()
    {
        Backend backend;
        backend.loseAnswerOf = "book:cash";
        ResumableOperation op("due-collect", nullptr, "acct-1", backend.revert());
        QCOMPARE(failureOf(op.run(entry(150), backend.body())), QString("Request timed out"));
        const QString first = op.pending("017")->operationId;
        backend.loseAnswerOf.clear();
        QCOMPARE(failureOf(op.run(entry(90, "10:05"), backend.body())), QString());
        QCOMPARE(backend.reverted, (QStringList { first + ":book:cash", first + ":due" }));
        QCOMPARE(backend.applied.size(), 3);
        for (auto it = backend.applied.begin(); it != backend.applied.end(); ++it) {
            QVERIFY(!it.key().startsWith(first));
            QCOMPARE(it.value().value("total").toDouble(), 90.0);
        }
    }

    // A refusal of the first step frees the action; a refusal after a done step keeps it, and the changed entry
    // that follows takes back what was done. Either way only the changed entry stays booked.
    void aRefusalThenAChangedEntryBooksOnce_data()
    {
        QTest::addColumn<QString>("refusedAt");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QStringList>("reverted");
        QTest::newRow("first step") << "due" << false << QStringList {};
        QTest::newRow("after a done step") << "book:cash" << true << QStringList { "due" };
    }
    void aRefusalThenAChangedEntryBooksOnce()
    {
        QFETCH(QString, refusedAt);
        QFETCH(bool, kept);
        QFETCH(QStringList, reverted);
        Backend backend;
        backend.refuse = refusedAt;
        ResumableOperation op("due-collect", nullptr, "acct-1", backend.revert());
        QCOMPARE(failureOf(op.run(entry(150), backend.body())), QString("Refused"));
        QCOMPARE(op.pending("017").has_value(), kept);
        QVERIFY(backend.reverted.isEmpty());

        backend.refuse.clear();
        QCOMPARE(failureOf(op.run(entry(90), backend.body())), QString());
        QStringList steps;
        for (const QString& key : backend.reverted)
            steps << key.section(':', 1);
        QCOMPARE(steps, reverted);
        QCOMPARE(backend.applied.size(), 3);
        for (const QJsonObject& sent : backend.applied)
            QCOMPARE(sent.value("total").toDouble(), 90.0);
    }

    // A stock step cannot be taken back: once any step may have reached the backend, a run with another entry
    // finishes the captured one under its keys and takes nothing back. A refused first step sent nothing, so the
    // new entry is booked.
    void aFinishCapturedOperationNeverTakesBack_data()
    {
        QTest::addColumn<QString>("lostAt");
        QTest::addColumn<QString>("refusedAt");
        QTest::addColumn<double>("booked");
        QTest::newRow("lost answer of the first step") << "due"
                                                       << "" << 150.0;
        QTest::newRow("refusal after a done step") << ""
                                                   << "book:cash" << 150.0;
        QTest::newRow("refused first step") << ""
                                            << "due" << 90.0;
    }
    void aFinishCapturedOperationNeverTakesBack()
    {
        QFETCH(QString, lostAt);
        QFETCH(QString, refusedAt);
        QFETCH(double, booked);
        Backend backend;
        backend.loseAnswerOf = lostAt;
        backend.refuse = refusedAt;
        ResumableOperation op("transfer", nullptr, "acct-1", backend.revert());
        op.setChangedEntry(ResumableOperation::ChangedEntry::FinishCaptured);
        QVERIFY(!failureOf(op.run(entry(150), backend.body())).isEmpty());
        backend.loseAnswerOf.clear();
        backend.refuse.clear();

        bool done = false;
        QCOMPARE(failureOf(op.run(entry(90, "10:05"), backend.body()), &done), QString());
        QVERIFY(done);
        QVERIFY(backend.reverted.isEmpty());
        QCOMPARE(backend.applied.size(), 3);
        for (const QJsonObject& sent : backend.applied)
            QCOMPARE(sent.value("total").toDouble(), booked);
        QVERIFY(!op.pending("017"));
    }

    // A take-back without an answer keeps the old operation; the next run takes back what is left.
    void aFailedTakeBackKeepsTheOperation()
    {
        Backend backend;
        backend.loseAnswerOf = "book:cash";
        ResumableOperation op("due-collect", nullptr, "acct-1", backend.revert());
        QCOMPARE(failureOf(op.run(entry(150), backend.body())), QString("Request timed out"));
        backend.loseAnswerOf.clear();
        backend.revertFails = true;
        QCOMPARE(failureOf(op.run(entry(90), backend.body())), QString("Request timed out"));
        QCOMPARE(op.pending("017")->entry, entry(150));
        QVERIFY(backend.calls.count("due") == 1);
        backend.revertFails = false;
        QCOMPARE(failureOf(op.run(entry(90), backend.body())), QString());
        QCOMPARE(backend.applied.size(), 3);
        for (const QJsonObject& sent : backend.applied)
            QCOMPARE(sent.value("total").toDouble(), 90.0);
    }

    // A take-back cut short after one step was taken back: going back to the first entry must not resume the old
    // keys (the server answers a taken-back key as done and books nothing); it finishes the take-back and books
    // the entry afresh.
    void aTakeBackCutShortNeverResumesTakenBackKeys()
    {
        Backend backend;
        backend.loseAnswerOf = "daily";
        ResumableOperation op("due-collect", nullptr, "acct-1", backend.revert());
        QCOMPARE(failureOf(op.run(entry(150), backend.body())), QString("Request timed out"));
        backend.loseAnswerOf.clear();
        backend.revertsAnswered = 1;
        QCOMPARE(failureOf(op.run(entry(90), backend.body())), QString("Request timed out"));
        QCOMPARE(backend.reverted.size(), 1);

        backend.revertsAnswered = -1;
        QCOMPARE(failureOf(op.run(entry(150), backend.body())), QString());
        QCOMPARE(backend.applied.size(), 3);
        for (const QJsonObject& sent : backend.applied)
            QCOMPARE(sent.value("total").toDouble(), 150.0);
        QVERIFY(!op.pending("017"));
    }

    // Another account on the same computer neither sees nor finishes the action.
    void theActionBelongsToItsAccount()
    {
        Backend backend;
        backend.loseAnswerOf = "due";
        ResumableOperation mine("due-collect", nullptr, "acct-1", backend.revert());
        QCOMPARE(failureOf(mine.run(entry(150), backend.body())), QString("Request timed out"));
        ResumableOperation theirs("due-collect", nullptr, "acct-2", backend.revert());
        QVERIFY(!theirs.pending("017"));
        QVERIFY(theirs.unfinished().isEmpty());
        bool resumed = true;
        QCOMPARE(failureOf(theirs.resume("017", backend.body()), &resumed), QString());
        QVERIFY(!resumed);
        QVERIFY(mine.pending("017"));
    }

    void aSecondStartWhileOneRunsIsRefused()
    {
        ResumableOperation op("due-collect", nullptr, "acct-1");
        int started = 0;
        auto slow = [&](ResumableOperation& o) -> QCoro::Task<> {
            ++started;
            co_await o.step("due", [](QString) -> QCoro::Task<> { co_await QCoro::sleepFor(30ms); });
        };
        QCoro::Task<bool> first = op.run(entry(150), slow);
        QVERIFY(op.isRunning());
        bool second = true;
        QCOMPARE(failureOf(op.run(entry(150), slow), &second), QString());
        QVERIFY(!second);
        bool firstDone = false;
        QCOMPARE(failureOf(std::move(first), &firstDone), QString());
        QVERIFY(firstDone);
        QCOMPARE(started, 1);
    }

    void onlyAnAnsweredRefusalCountsAsNothingWritten_data()
    {
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<bool>("refused");
        QTest::newRow("bad request") << 400 << true;
        QTest::newRow("conflict") << 409 << true;
        QTest::newRow("no answer") << 0 << false;
        QTest::newRow("server error") << 503 << false;
    }
    void onlyAnAnsweredRefusalCountsAsNothingWritten()
    {
        QFETCH(int, httpStatus);
        QFETCH(bool, refused);
        const auto failure = std::make_exception_ptr(backend::BackendError(QStringLiteral("x"), httpStatus));
        QCOMPARE(ResumableOperation::wasRefused(failure), refused);
        QVERIFY(!ResumableOperation::wasRefused(std::make_exception_ptr(std::runtime_error("x"))));
    }
};

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstResumableOperation)
#include "tst_resumable_operation.moc"
