// The counter's search over a shop of 100,000 items. Every figure is printed beside a baseline and the ratio:
// - the local item cache search per query class, against the bare SQLite prefix query with LIMIT 10 on the
//   same rows (prepared once, columns read as raw text), in the same run;
// - the merge's cache writes for ten backend rows not yet cached, against ten bare inserts in one transaction;
// - the whole search (backend, cache, merge) against the local backend's executable in a process of its own, against
//   the backend request alone;
// - scan-to-memo-line (a barcode typed with Enter until the memo shows its line) at 100,000 items against the
//   same in the demo shop;
// - the resident memory with 100,000 items cached.
#include "backend/supabase_client.h"
#include "bench_support.h"
#include "common/sqlite_db.h"
#include "counter/counter_search.h"
#include "counter/counter_search_runner.h"
#include "counter/supabase_counter_backend.h"
#include "db/all_item_db.h"
#include "db/memo_db.h"
#include "db/memo_notifier.h"
#include "local_backend/local_backend.h"
#include "local_backend/local_store.h"
#include "platform/preferences.h"
#include "test_env.h"
#include "views/counter/home_view.h"
#include "views/widgets/memo_blank_panel.h"
#include "views/widgets/sale_dialog_panel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QJsonDocument>
#include <QLineEdit>
#include <QTest>

#include <qcorotask.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Number of rows written to the item cache by fillCache and seeded into the large backend shop.
// The merge benchmarks build their rows from indices at kItems and above, so their data differs
// from the filled rows.
constexpr int kItems = 100000;

using bench::median;
using bench::timeRuns;
using bench::worst;

// Prints one aligned row with the median and worst of the runs, the baseline's value and median
// divided by baseline. A zero baseline prints a ratio of 0 instead of dividing by it. For example,
// a median of 0.6 ms against 0.2 ms prints 3.0x.
void printFigure(const char* what, const QList<double>& ms, const char* baselineName, double baseline)
{
    const double m = median(ms);
    std::printf("%-52s median %8.3f ms (worst %8.3f) | %-26s %8.3f ms | ratio %7.1fx\n", what, m, worst(ms),
                baselineName, baseline, baseline > 0 ? m / baseline : 0.0);
}

// Upserts kItems records for `owner` inside one transaction, so a single commit covers them all.
// Each record gets iid, htl "1000", an empty jfx and the same fixed timestamp. It is called for
// the bench owner and later for the large shop's uid, after the cache file has been removed.
void fillCache(const QString& owner)
{
    QElapsedTimer fill;
    fill.start();
    SqliteTransaction tx(AllItemDB::database());
    for (int i = 0; i < kItems; ++i) {
        QJsonObject rec = bench::benchItem(i);
        rec.insert("iid", bench::benchItemId(i));
        rec.insert("htl", "1000");
        rec.insert("jfx", "");
        AllItemDB::upsertItem(rec.toVariantMap(), bench::benchItemId(i), owner, "2025-01-01T00:00:00+00:00");
    }
    tx.commit();
    std::printf("cache fill: %d items in %.0f ms\n", kItems, double(fill.elapsed()));
}

// One search to time: a printed label, the text searched, and whether the bare baseline ranges
// over barcode or over isr.
struct QueryClass
{
    const char* name;
    QString query;
    bool onBarcode;
};

// A function-local static built on the first call. The match counts in the labels are not checked
// here; the rows actually returned are printed beside each label.
const QList<QueryClass>& queryClasses()
{
    static const QList<QueryClass> classes {
        { "3-character \"ite\" (100k matches)", "ite", false },
        { "dense \"item0\" (20k matches)", "item0", false },
        { "selective \"item0042\" (20 matches)", "item0042", false },
        { "exact barcode \"8942200054321\"", "8942200054321", true },
        { "barcode prefix \"8942200\" (100k matches)", "8942200", true },
        { "no match \"zzzq\"", "zzzq", false },
    };
    return classes;
}

/// The bare query: one index range with LIMIT 10, prepared once, every column read as raw text.
class BareQuery
{
public:
    // Both statements select every row whose key (barcode or isr) lies in the half-open range from
    // ?2 up to but not including ?3, for one owner, stopping at 10 rows.
    BareQuery(sqlite3* db, bool onBarcode)
    {
        const char* sql = onBarcode
            ? "SELECT id, owner_uid, item_id, isr, barcode, data, created_at, updated_at FROM all_item "
              "WHERE owner_uid = ?1 AND barcode >= ?2 AND barcode < ?3 LIMIT 10"
            : "SELECT id, owner_uid, item_id, isr, barcode, data, created_at, updated_at FROM all_item "
              "WHERE owner_uid = ?1 AND isr >= ?2 AND isr < ?3 LIMIT 10";
        sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr);
    }
    ~BareQuery() { sqlite3_finalize(m_stmt); }
    // The values are bound with SQLITE_STATIC, so the caller's byte arrays must stay alive until
    // the reset. Every returned row has all 8 columns read as text, so the conversion cost is part
    // of the timing. The reset lets the next run rebind the same prepared statement.
    int run(const QByteArray& owner, const QByteArray& q, const QByteArray& qend)
    {
        sqlite3_bind_text(m_stmt, 1, owner.constData(), int(owner.size()), SQLITE_STATIC);
        sqlite3_bind_text(m_stmt, 2, q.constData(), int(q.size()), SQLITE_STATIC);
        sqlite3_bind_text(m_stmt, 3, qend.constData(), int(qend.size()), SQLITE_STATIC);
        int rows = 0;
        std::size_t bytes = 0;
        while (sqlite3_step(m_stmt) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < 8; ++c) {
                sqlite3_column_text(m_stmt, c);
                bytes += std::size_t(sqlite3_column_bytes(m_stmt, c));
            }
        }
        sqlite3_reset(m_stmt);
        // The byte total feeds the result, so the column reads count toward it. Rows whose columns
        // are all empty make it return 0.
        return bytes > 0 ? rows : 0;
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// RSS is read before the fill, so the figure printed at the end shows the cost of the filled
// cache.
void benchCache()
{
    const QString owner = QStringLiteral("bench-owner");
    const double rssBefore = bench::rssMbOf();
    fillCache(owner);
    sqlite3* raw = AllItemDB::database().handle();
    const QByteArray ownerUtf8 = owner.toUtf8();
    std::printf("\n-- cache search over %d items (baseline: bare prefix query, LIMIT 10) --\n", kItems);
    for (const QueryClass& qc : queryClasses()) {
        const QByteArray q = qc.query.toUtf8();
        // Appending U+10FFFF, the highest code point, makes qend sort after the strings that start
        // with q. For example, "ite" gives the range ["ite", "ite\U0010FFFF").
        const QByteArray qend = q + QString::fromUcs4(U"\U0010FFFF").toUtf8();
        BareQuery bare(raw, qc.onBarcode);
        int bareRows = 0;
        const auto bareMs = timeRuns(200, [&] { bareRows = bare.run(ownerUtf8, q, qend); });
        int rows = 0;
        // This untimed call keeps statement preparation out of the 200 timed runs.
        AllItemDB::searchItems(owner, qc.query); // first call prepares
        const auto ms = timeRuns(200, [&] { rows = int(AllItemDB::searchItems(owner, qc.query).size()); });
        const QByteArray label = QStringLiteral("cache %1, %2 rows").arg(QString::fromUtf8(qc.name)).arg(rows).toUtf8();
        printFigure(label.constData(), ms, "bare query", median(bareMs));
        // The counts can differ because the bare query stops at 10 rows, whatever
        // AllItemDB::searchItems returns.
        if (rows != bareRows)
            std::printf("   (bare query returned %d rows)\n", bareRows);
    }

    std::printf("\n-- merge of ten backend rows not yet cached (baseline: ten bare inserts, one commit) --\n");
    int round = 0;
    // `round` changes the item_id and the benchItem index on each run, so all ten rows are new to
    // the cache every time. The 20 runs add 200 rows.
    const auto mergeMs = timeRuns(20, [&] {
        QJsonArray rows;
        for (int k = 0; k < 10; ++k) {
            QJsonObject data = bench::benchItem(kItems + round * 10 + k);
            rows.append(QJsonObject { { "item_id", QStringLiteral("merge%1-%2").arg(round).arg(k) },
                                      { "htl", 5 },
                                      { "jfx", "" },
                                      { "updated_at", "2025-02-01T00:00:00+00:00" },
                                      { "data", data } });
        }
        // The search text is meant to match nothing, so `cached` is expected to be empty and no
        // incoming row counts as already cached.
        const auto cached = AllItemDB::searchItems(owner, QStringLiteral("nomatchatall"));
        CounterSearch::mergeResults(owner, rows, cached);
        ++round;
    });
    // These rows repeat round 0's ids, htl, timestamp and data exactly, so this run times the
    // merge of rows that are already cached and unchanged.
    const auto sameMs = timeRuns(20, [&] {
        // The same ten rows again: already cached and unchanged.
        QJsonArray rows;
        for (int k = 0; k < 10; ++k) {
            rows.append(QJsonObject { { "item_id", QStringLiteral("merge0-%1").arg(k) },
                                      { "htl", 5 },
                                      { "jfx", "" },
                                      { "updated_at", "2025-02-01T00:00:00+00:00" },
                                      { "data", bench::benchItem(kItems + k) } });
        }
        const auto cached = AllItemDB::searchItems(owner, QStringLiteral("nomatchatall"));
        CounterSearch::mergeResults(owner, rows, cached);
    });
    int bareRound = 0;
    // Each baseline run opens its own IMMEDIATE transaction, prepares the INSERT, binds ten rows,
    // finalizes and commits, all inside the timing. bareRound keeps item_ids distinct between
    // runs. Parameter ?6 fills both created_at and updated_at.
    const auto bareInsertMs = timeRuns(20, [&] {
        SqliteDb& db = AllItemDB::database();
        sqlite3_exec(db.handle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db.handle(),
                           "INSERT INTO all_item (owner_uid, item_id, isr, barcode, data, created_at, updated_at) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)",
                           -1, &st, nullptr);
        for (int k = 0; k < 10; ++k) {
            const QByteArray id = QStringLiteral("bare%1-%2").arg(bareRound).arg(k).toUtf8();
            const QJsonObject data = bench::benchItem(kItems + 500 + k);
            const QByteArray json = QJsonDocument(data).toJson(QJsonDocument::Compact);
            const QByteArray isr = data.value("isr").toString().toUtf8();
            const QByteArray barcode = data.value("barcode").toString().toUtf8();
            sqlite3_bind_text(st, 1, ownerUtf8.constData(), -1, SQLITE_STATIC);
            // SQLITE_TRANSIENT makes SQLite copy these buffers because they die at the end of each
            // loop pass. The owner and the literal timestamp outlive the statement, so they are
            // bound STATIC.
            sqlite3_bind_text(st, 2, id.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 3, isr.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 4, barcode.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 5, json.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 6, "2025-02-01T00:00:00+00:00", -1, SQLITE_STATIC);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db.handle(), "COMMIT", nullptr, nullptr, nullptr);
        ++bareRound;
    });
    printFigure("merge, 10 new rows written", mergeMs, "10 bare inserts, 1 commit", median(bareInsertMs));
    printFigure("merge, 10 rows cached and unchanged", sameMs, "10 bare inserts, 1 commit", median(bareInsertMs));

    std::printf("\nRSS with %d items cached: %.1f MB (%.1f MB before the fill; target < 120 MB)\n", kItems,
                bench::rssMbOf(), rssBefore);
}

/// The executable serving a folder seeded with the demo shop and `items` bench items, in a process of its own;
/// the program stops when it does not start. `held` gets the items the shop holds.
std::unique_ptr<bench::ServerProcess> startServer(const QString& dataDir, int items, qsizetype& held,
                                                  localbackend::DemoShop& shop)
{
    // The seeding callback adds `items` bench items, then sets `held` to the number of
    // all_client_data rows of the owner, demo items included.
    shop = bench::seedShopFolder(dataDir, [items, &held](localbackend::LocalStore& store, const QString& owner) {
        bench::seedBenchItems(store, owner, items);
        held = store.select("all_client_data", { { "owner_uid", owner } }).size();
    });
    auto server = std::make_unique<bench::ServerProcess>();
    // The whole program exits if seeding gave no uid or the executable fails to start.
    if (shop.uid.isEmpty() || !server->start(QStringLiteral(LOCAL_BACKEND_EXE), dataDir, shop))
        std::exit(1);
    return server;
}

/// Milliseconds from Enter after a typed barcode until the memo shows its line, on a counter of its own over the
/// run's client.
QList<double> scanToMemoLine(const QString& dir, backend::SupabaseClient* client, const QStringList& barcodes,
                             int rounds, QList<double>* toDialog)
{
    // The counter parts and the view exist only during this call, so each scan measurement starts
    // on a fresh counter.
    const bench::CounterParts counter(dir, client);
    HomeView view(true, counter.services());
    view.resize(1100, 800);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        std::printf("window not exposed\n");
    return bench::scanToMemoLine(view, counter.memoNotifier(), barcodes, rounds, toDialog);
}

QList<double> wholeSearch(backend::SupabaseClient* client, const QString& q, int runs)
{
    SupabaseCounterBackend counterBackend(client);
    CounterSearchRunner runner(&counterBackend);
    // QCoro::waitFor blocks until the coroutine finishes, so each timed run covers one complete
    // search.
    return timeRuns(runs, [&] { QCoro::waitFor(runner.search(q)); });
}

QList<double> backendAlone(backend::SupabaseClient* client, const QString& owner, const QString& q, int runs)
{
    SupabaseCounterBackend counterBackend(client);
    return timeRuns(runs, [&] { QCoro::waitFor(counterBackend.searchItems(owner, q)); });
}

void benchAgainstBackend(const QString& dir)
{
    // The same four demo barcodes are scanned in both shops, so the two scan figures compare equal
    // work.
    const QStringList demoCodes { "8941100500040", "8941100500019", "8941100500057", "8941100500071" };
    QList<double> dialog46;
    QList<double> scan46;
    qsizetype served = 0;
    localbackend::DemoShop shop;
    {
        const auto server = startServer(dir + "/small", 0, served, shop);
        scan46 = scanToMemoLine(dir, server->client(), demoCodes, 5, &dialog46);
    }
    // `served` and `shop` are overwritten here with the large shop's values.
    const auto server = startServer(dir + "/large", kItems, served, shop);
    // The client cache at 100k items holds every item, as after weeks of searches.
    fillCache(shop.uid);
    backend::SupabaseClient* client = server->client();
    const QString uid = shop.uid;
    std::printf("\n-- against the local backend's executable in a process of its own, %lld items served --\n",
                static_cast<long long>(served));

    // For each query the backend request alone is timed before the whole search, and the two
    // medians are printed side by side.
    for (const QString& q : { QStringLiteral("ite"), QStringLiteral("item0042"), QStringLiteral("8942200054321") }) {
        const auto alone = backendAlone(client, uid, q, 10);
        const auto whole = wholeSearch(client, q, 10);
        const QByteArray label = QStringLiteral("whole search \"%1\" at 100k").arg(q).toUtf8();
        printFigure(label.constData(), whole, "backend request alone", median(alone));
    }

    QList<double> dialog100k;
    const auto scan100k = scanToMemoLine(dir, client, demoCodes, 5, &dialog100k);
    printFigure("Enter to sale dialog at 100k items", dialog100k, "same in the demo shop", median(dialog46));
    printFigure("scan-to-memo-line (Enter) at 100k items", scan100k, "same in the demo shop", median(scan46));
    std::printf("%-52s median %8.3f ms (target < 30 ms at 100k)\n", "scan-to-memo-line (Enter) in the demo shop",
                median(scan46));
}

} // namespace

int main(int argc, char** argv)
{
    // Only the figures: the program's own debug lines would drown them.
    bench::Application app(argc, argv);
    TestEnv env;
    // Passing --cache-only skips the backend part; the cache benchmarks run either way.
    const bool onlyCache = app.arguments().contains(QStringLiteral("--cache-only"));
    benchCache();
    // The cache is closed and its file deleted, so the backend part starts without the bench
    // owner's 100,000 rows. fillCache then fills it again under the shop's uid.
    AllItemDB::close();
    QFile::remove(env.documentsDir() + "/CorvantaQuendra/all_item.db");
    if (!onlyCache)
        benchAgainstBackend(env.path());
    // Both databases are closed before the program exits.
    MemoDB::close();
    AllItemDB::close();
    return 0;
}
