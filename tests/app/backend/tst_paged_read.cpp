/*
 * Checks paged reading against a local backend whose server caps the rows in each answer.
 * PagedRead::all gathers every row of an ordered query across pages, and PagedRead::each hands the
 * same rows over range by range. A plain execute stops at the cap, while a table stream still
 * delivers every row. Each test starts a fresh fixture through startShop, with the demo shop
 * signed in and a server started with the given cap, then bulk-adds rows with addItems. Request
 * counts come from the server's call log, which is cleared just before the read being measured.
 */
#include "backend/paged_read.h"
#include "client_backend_fixture.h"
#include "local_backend/local_store.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

/// Adds `count` items to the account in one transaction, ids "bulk00000" upwards.
void addItems(LocalBackend& server, const QString& owner, int count)
{
    // The rows become visible to readers only when commit runs.
    localbackend::LocalStore::Transaction tx(server.store());
    // Ids are zero-padded to five digits so that text order matches insertion order, e.g.
    // bulk00009 sorts before bulk00010, which the ordered reads below rely on.
    for (int i = 0; i < count; ++i)
        server.store().insertRow(QStringLiteral("all_client_data"),
                                 { { "owner_uid", owner },
                                   { "item_id", QStringLiteral("bulk%1").arg(i, 5, 10, QChar(u'0')) },
                                   { "htl", i },
                                   { "data", QJsonObject { { "isr", QStringLiteral("bulk%1").arg(i) } } } });
    // Without this commit none of the bulk rows would be read back.
    tx.commit();
}

// Keeps arrival order, so callers can check order; a row without item_id gives an empty string.
QStringList idsOf(const QJsonArray& rows)
{
    QStringList out;
    for (const QJsonValue& row : rows)
        out << row.toObject().value("item_id").toString();
    return out;
}

} // namespace

class TstPagedRead : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function, so each test's server and clients are gone before the next
    // startShop.
    void cleanup() { m_fx.reset(); }

    void readsEveryRowOnceInOrder_data()
    {
        // Each row gives the server cap, how many bulk rows to add and the page size PagedRead is
        // asked to use.
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("pageSize");
        QTest::newRow("cap 1000, 2500 rows") << qint64(1000) << 2500 << PagedRead::kPageSize;
        // With a cap of 300, each read returns at most 300 rows even though the page asks for
        // more.
        QTest::newRow("cap below the page size") << qint64(300) << 1300 << PagedRead::kPageSize;
        // The demo shop's own items are added to the bulk rows so the total is an exact multiple of the page.
        QTest::newRow("exact multiple of the page") << qint64(1000) << -2000 << PagedRead::kPageSize;
        // Page size 10 with 45 bulk rows plus the shop's own gives many small pages.
        QTest::newRow("small pages") << qint64(1000) << 45 << 10;
    }

    void readsEveryRowOnceInOrder()
    {
        QFETCH(qint64, cap);
        QFETCH(int, added);
        QFETCH(int, pageSize);
        SupabaseClient* client = startShop(cap);
        QVERIFY(client);
        const QString owner = m_fx->demoShop.uid;
        // The demo shop already owns some items before any bulk rows are added.
        const int own = int(m_fx->server->rows("all_client_data", { { "owner_uid", owner } }).size());
        // For a negative count, -added - own rows are added, e.g. own 37 and added -2000 gives
        // 1963 more and a total of 2000.
        addItems(*m_fx->server, owner, added < 0 ? -added - own : added);
        const int total = int(m_fx->server->rows("all_client_data", { { "owner_uid", owner } }).size());
        if (added < 0)
            QCOMPARE(total % pageSize, 0);

        // Ordering by item_id gives stable ranges between pages and lets the result be checked
        // against its sorted form.
        auto query = client->from("all_client_data").select("item_id").eq("owner_uid", owner).order("item_id");
        // Clearing here means only the requests made by PagedRead::all are counted below.
        m_fx->server->clearCallLog();
        const QJsonArray rows = awaitOk(PagedRead::all(query, pageSize));
        const QStringList ids = idsOf(rows);
        QCOMPARE(ids.size(), total);
        QStringList sorted = ids;
        sorted.sort();
        sorted.removeDuplicates();
        // The size check above shows nothing was dropped; matching the sorted, de-duplicated list
        // shows order and no repeats.
        QCOMPARE(ids, sorted); // in order and each once
        // At least one read past the end says that nothing more is there; ranges asked for together may all lie
        // past it, but no more than one set of them.
        int reads = 0;
        for (const auto& call : m_fx->server->callLog())
            reads += call.kind == "rest" ? 1 : 0;
        // A read returns at most the smaller of cap and page size, e.g. total 2500 at 1000 per
        // read needs 3 reads, so 4 up to 3 + kParallelRanges reads pass.
        const int perRead = int(qMin<qint64>(cap, pageSize));
        const int needed = (total + perRead - 1) / perRead;
        QVERIFY2(reads > needed && reads <= needed + PagedRead::kParallelRanges, qPrintable(QString::number(reads)));

        // Handed over range by range, the rows are the same, in the same order.
        QStringList handed;
        // No batch may be empty, and the batches joined in order must equal what all() returned.
        awaitOk(PagedRead::each(query, [&handed](const QJsonArray& got) {
            QVERIFY(!got.isEmpty());
            handed += idsOf(got);
        }));
        QCOMPARE(handed, ids);
    }

    // 1500 bulk rows plus the shop's own exceed the cap of 1000, and a single execute returns
    // exactly the cap.
    void plainReadGetsTheCap()
    {
        SupabaseClient* client = startShop(1000);
        QVERIFY(client);
        addItems(*m_fx->server, m_fx->demoShop.uid, 1500);
        const QJsonArray rows
            = awaitOk(client->from("all_client_data").select("item_id").eq("owner_uid", m_fx->demoShop.uid).execute());
        QCOMPARE(rows.size(), 1000);
    }

    // A stream must deliver every row of the account, with no duplicates, even though one answer
    // holds at most the cap.
    void streamDeliversEveryRow()
    {
        SupabaseClient* client = startShop(1000);
        QVERIFY(client);
        const QString owner = m_fx->demoShop.uid;
        addItems(*m_fx->server, owner, 1500);
        const int total = int(m_fx->server->rows("all_client_data", { { "owner_uid", owner } }).size());
        QVERIFY(total > 1500);
        auto* stream = client->stream("all_client_data", { "owner_uid", "item_id" }, "owner_uid", owner);
        QSignalSpy spy(stream, &backend::TableStream::rowsChanged);
        // The first rowsChanged may take a while with this many rows, hence the 10 s limit.
        QTRY_VERIFY_WITH_TIMEOUT(spy.size() >= 1, 10000);
        QCOMPARE(stream->rows().size(), total);
        QStringList ids = idsOf(stream->rows());
        ids.removeDuplicates();
        QCOMPARE(ids.size(), total);
        stream->deleteLater();
    }

private:
    // Builds the demo-shop fixture, drops the server it started and starts another with the given
    // cap; returns nullptr when that server fails to start, which every caller checks with
    // QVERIFY.
    SupabaseClient* startShop(qint64 cap)
    {
        m_fx = std::make_unique<ClientBackendFixture>(ClientBackendFixture::Start::DemoShop);
        m_fx->server.reset();
        if (!m_fx->startServer(0, cap))
            return nullptr;
        return m_fx->signInDemoShop();
    }

    std::unique_ptr<ClientBackendFixture> m_fx;
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstPagedRead)
#include "tst_paged_read.moc"
