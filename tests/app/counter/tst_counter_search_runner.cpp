/*
 * Tests a search runner that waits out a typing delay, normalises the query, sends it to a fake
 * counter backend and keeps the answer in the local item cache. It also tests the price-check and
 * refresh helpers in CounterItemChecks. Each test drives the runner in one of three ways: through
 * textChanged, which waits out kDelayMs; through submit, which searches at once; or by awaiting
 * search. It then reads results, message, busy and the applied signal. A fresh TestEnv is built
 * per test, and the item and memo databases are closed around it so no test sees another's rows.
 */
#include "common/sqlite_db.h"
#include "counter/counter_item_checks.h"
#include "counter/counter_search_runner.h"
#include "db/all_item_db.h"
#include "db/memo_db.h"
#include "fake_counter_backend.h"
#include "test_env.h"

#include <QSignalSpy>
#include <QtTest>

#include <qcorotask.h>

#include <memory>

namespace {

// Both isr and ans echo the given text, and the prices are fixed at dpr "5" and sfx "4".
// priceCheckOutcomes and the refresh test rely on that "5" coming back.
QJsonObject itemRow(const QString& id, const QString& isr, const QString& updatedAt = "2025-01-01T00:00:00+00:00")
{
    return QJsonObject { { "item_id", id },
                         { "htl", 10 },
                         { "jfx", QJsonValue() },
                         { "updated_at", updatedAt },
                         { "data", QJsonObject { { "isr", isr }, { "ans", isr }, { "dpr", "5" }, { "sfx", "4" } } } };
}

// Keeps result order, so comparisons check order as well as membership.
QStringList ids(const QList<StockItem>& rows)
{
    QStringList out;
    for (const auto& r : rows)
        out << r.id;
    return out;
}

} // namespace

class TstCounterSearchRunner : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Closes both databases before the new environment exists, so no handle opened by an
        // earlier test outlives it.
        AllItemDB::close();
        MemoDB::close();
        m_env = std::make_unique<TestEnv>();
    }
    void cleanup()
    {
        AllItemDB::close();
        MemoDB::close();
        m_env.reset();
    }

    void shortQueriesNeverReachTheBackend()
    {
        FakeCounterBackend backend;
        CounterSearchRunner runner(&backend);
        // "p-a" normalises to "pa", two characters, so the three-character minimum is judged on
        // normalised text rather than raw length.
        runner.textChanged("p-a");
        QTest::qWait(CounterSearchRunner::kDelayMs + 50); // past the delay: nothing is searched
        QVERIFY(backend.searches.isEmpty());
        QCOMPARE(runner.message(), QString("Type minimum 3 character"));
        runner.textChanged(" Para-cet AMOL 500 ");
        // A third of the delay has passed, so the backend must still be untouched. The later QTRY
        // shows spaces and the hyphen dropped and case folded.
        QTest::qWait(CounterSearchRunner::kDelayMs / 3);
        QVERIFY(backend.searches.isEmpty()); // still inside the delay
        QTRY_COMPARE(backend.searches, QStringList { "paracetamol500" });
    }

    void typingRestartsTheDelay()
    {
        FakeCounterBackend backend;
        CounterSearchRunner runner(&backend);
        // Each text comes within the delay of the one before; together they outlast it.
        runner.textChanged("nap");
        // Each gap is two thirds of kDelayMs, so the three texts span four thirds of it. Only
        // "napa5" is searched, which shows every keystroke restarts the timer.
        QTest::qWait(CounterSearchRunner::kDelayMs * 2 / 3);
        runner.textChanged("napa");
        QTest::qWait(CounterSearchRunner::kDelayMs * 2 / 3);
        runner.textChanged("napa5");
        QTRY_COMPARE(backend.searches, QStringList { "napa5" });
    }

    void overtakenSearchNeverOverwritesANewerOne()
    {
        FakeCounterBackend backend;
        backend.searchRows["slow"] = QJsonArray { itemRow("old", "slow") };
        // "slow" is submitted first but answers 300 ms later than "fast", so its answer arrives
        // after the newer search has already applied.
        backend.searchDelayMs["slow"] = 300;
        backend.searchRows["fast"] = QJsonArray { itemRow("new", "fast") };
        CounterSearchRunner runner(&backend);
        QSignalSpy applied(&runner, &CounterSearchRunner::applied);
        runner.submit("slow");
        runner.submit("fast");
        QTRY_COMPARE(applied.count(), 1);
        QCOMPARE(ids(runner.results()), QStringList { "new" });
        // Waiting for both answers makes the checks below prove that the slow answer was
        // discarded, not merely still pending.
        QTRY_COMPARE(backend.searchesAnswered, 2); // the slow answer has come, too late
        QCOMPARE(applied.count(), 1);
        QCOMPARE(ids(runner.results()), QStringList { "new" });
        QVERIFY(!runner.busy());
    }

    // A keystroke while the backend answers drops that search before it reaches the cache; the search the
    // keystroke schedules applies instead.
    void keystrokeDropsTheRunningSearchBeforeItTouchesTheCache()
    {
        FakeCounterBackend backend;
        backend.searchRows["napa"] = QJsonArray { itemRow("typed-over", "napa") };
        backend.searchDelayMs["napa"] = 50;
        backend.searchRows["napa5"] = QJsonArray { itemRow("wanted", "napa5") };
        CounterSearchRunner runner(&backend);
        QSignalSpy applied(&runner, &CounterSearchRunner::applied);
        runner.submit("napa");
        // The backend still receives "napa", but its row must never reach AllItemDB under owner-1,
        // which the last two checks confirm.
        runner.textChanged("napa5");
        QTRY_COMPARE(applied.count(), 1);
        QCOMPARE(applied.first().first().toString(), QString("napa5"));
        QCOMPARE(backend.searches, (QStringList { "napa", "napa5" }));
        QCOMPARE(ids(runner.results()), QStringList { "wanted" });
        QVERIFY(!AllItemDB::getItemById("typed-over", "owner-1"));
        QVERIFY(AllItemDB::getItemById("wanted", "owner-1"));
    }

    void clearingOvertakesARunningSearch()
    {
        FakeCounterBackend backend;
        backend.searchRows["napa"] = QJsonArray { itemRow("a", "napa") };
        backend.searchDelayMs["napa"] = 100;
        CounterSearchRunner runner(&backend);
        runner.submit("napa");
        QVERIFY(runner.busy());
        // Whitespace-only text counts as cleared: the running search is overtaken and the
        // minimum-length message returns.
        runner.textChanged("  ");
        // Waiting until the delayed answer has come shows that its arrival leaves results empty.
        QTRY_COMPARE(backend.searchesAnswered, 1);
        QVERIFY(runner.results().isEmpty());
        QCOMPARE(runner.message(), QString("Type minimum 3 character"));
    }

    void outcomes_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("message");
        QTest::newRow("no rows") << true << false << "No item found";
        QTest::newRow("backend down, cache full") << true << true << "Error loading items";
        QTest::newRow("signed out") << false << false << "User not logged in";
    }
    void outcomes()
    {
        QFETCH(bool, signedIn);
        QFETCH(bool, fails);
        QFETCH(QString, message);
        // The cache already holds a matching item. In the failing row, the runner must still show
        // empty results and the error, not fall back to cached rows.
        AllItemDB::upsertItem({ { "isr", "napa" } }, "napa", "owner-1");
        FakeCounterBackend backend;
        if (!signedIn)
            backend.owner.clear();
        if (fails)
            backend.searchError = "network down";
        CounterSearchRunner runner(&backend);
        QCoro::waitFor(runner.search("napa"));
        QVERIFY(runner.results().isEmpty());
        QCOMPARE(runner.message(), message);
        QVERIFY(!runner.busy());
    }

    void firstNotOnMemoSkipsMemoItems()
    {
        FakeCounterBackend backend;
        backend.searchRows["napa"] = QJsonArray { itemRow("a", "napa"), itemRow("b", "napa1"), itemRow("c", "napa2") };
        CounterSearchRunner runner(&backend);
        QCoro::waitFor(runner.search("napa"));
        // Returns the index of the first result whose item_id is absent from memo_draft. With a
        // and b on the memo that is index 2, and -1 once every result is there.
        QCOMPARE(runner.firstNotOnMemo(), 0);
        MemoDB::database().run("INSERT INTO memo_draft (item_id) VALUES ('a'), ('b')");
        QCOMPARE(runner.firstNotOnMemo(), 2);
        MemoDB::database().run("INSERT INTO memo_draft (item_id) VALUES ('c')");
        QCOMPARE(runner.firstNotOnMemo(), -1);
    }

    void priceCheckOutcomes()
    {
        FakeCounterBackend backend;
        backend.items["ok"] = itemRow("ok", "x");
        QJsonObject bad = itemRow("bad", "x");
        // A non-numeric dpr yields Invalid. The id "none" has no backend item, so it yields NoRow.
        bad["data"] = QJsonObject { { "dpr", "abc" }, { "sfx", "1" } };
        backend.items["bad"] = bad;
        using O = CounterItemChecks::PriceOutcome;
        auto p = QCoro::waitFor(CounterItemChecks::checkPrices(&backend, "owner-1", "ok"));
        QCOMPARE(p.outcome, O::Valid);
        QCOMPARE(p.dpr, QString("5"));
        QCOMPARE(QCoro::waitFor(CounterItemChecks::checkPrices(&backend, "owner-1", "bad")).outcome, O::Invalid);
        QCOMPARE(QCoro::waitFor(CounterItemChecks::checkPrices(&backend, "owner-1", "none")).outcome, O::NoRow);
    }

    void refreshReadsInFullOnlyWhenTheBackendChanged()
    {
        FakeCounterBackend backend;
        backend.items["i1"] = itemRow("i1", "napa", "2025-01-01T00:00:00+00:00");
        AllItemDB::upsertItem({ { "isr", "napa" }, { "ans", "Old" } }, "i1", "owner-1", "2025-01-01T00:00:00Z");
        const QVariantMap rec { { "iid", "i1" }, { "ans", "Old" }, { "dpr", "1" }, { "sfx", "1" } };

        // The cached "Z" timestamp and the backend's "+00:00" are the same instant, so only one
        // read is made. That read still supplies dpr "5", while ans stays "Old" from rec.
        auto fresh = QCoro::waitFor(CounterItemChecks::refresh(&backend, "owner-1", rec));
        QCOMPARE(backend.reads.size(), 1); // same instant in another notation: no full read
        QCOMPARE(fresh.value("ans").toString(), QString("Old"));
        QCOMPARE(fresh.value("dpr").toString(), QString("5"));

        QJsonObject edited = itemRow("i1", "napa", "2025-02-01T00:00:00+00:00");
        QJsonObject data = edited["data"].toObject();
        data["ans"] = "New";
        edited["data"] = data;
        backend.items["i1"] = edited;
        fresh = QCoro::waitFor(CounterItemChecks::refresh(&backend, "owner-1", rec));
        // The timestamp moved, so this refresh adds a check read plus a full read, taking the
        // total from 1 to 3. The cache then stores the backend's new updated_at.
        QCOMPARE(backend.reads.size(), 3);
        QCOMPARE(fresh.value("ans").toString(), QString("New"));
        QCOMPARE(AllItemDB::getItemById("i1", "owner-1")->value("updated_at").toString(),
                 QString("2025-02-01T00:00:00+00:00"));

        backend.readError = "offline";
        // On a read error refresh hands back the record it was given, unchanged.
        QCOMPARE(QCoro::waitFor(CounterItemChecks::refresh(&backend, "owner-1", rec)), rec);
    }

private:
    // Owned per test: created in init and released in cleanup after the databases close.
    std::unique_ptr<TestEnv> m_env;
};

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstCounterSearchRunner)
#include "tst_counter_search_runner.moc"
