// Prints how long the add-item page's catalogue search takes: searchByIsr over the shipped catalogue and over a
// 100,000-row one from the same generator, for 2-, 3- and 6-character prefixes, beside the bare indexed query;
// and the time from the last keystroke to the listed hits against the local backend's executable in a process of its
// own (the 180 ms wait included).
// Not a test: run bin/bench_catalogue_search.
#include "backend/supabase_client.h"
#include "bench_support.h"
#include "catalogue/medicine_catalogue.h"
#include "core/app_paths.h"
#include "items/items_backend.h"
#include "local_backend/local_store.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "test_env.h"
#include "utils/sqlite_database_helper.h"
#include "views/items/add_items_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QtTest>

#include <cstdio>

namespace {

// Each figure is the mean of this many calls.
constexpr int kRounds = 300;

// The database is opened before the timer starts, so the copy and indexing stay out of the figure.
// rows keeps the size of the last result. For example, 30,000,000 ns in total is 30,000 / 300 =
// 100 µs per search.
QCoro::Task<double> helperMicros(SQLiteDatabaseHelper& helper, QString query, int* rows)
{
    co_await helper.database();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kRounds; ++i)
        *rows = int((co_await helper.searchByIsr(query)).size());
    co_return timer.nsecsElapsed() / 1000.0 / kRounds;
}

// The same search without the helper: the statement is prepared once, then reset and rebound each
// round, and every row up to the limit of 50 is stepped through and thrown away.
double bareMicros(const QString& path, const QString& query)
{
    SqliteDb db(path);
    SqliteStatement statement = db.prepare(QStringLiteral("SELECT * FROM items WHERE isr LIKE ? LIMIT 50"));
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kRounds; ++i) {
        statement.reset();
        statement.bind(1, query + u'%');
        while (statement.step()) { }
    }
    return timer.nsecsElapsed() / 1000.0 / kRounds;
}

// Each label gets its own docs folder, so the first open below always copies and indexes afresh.
void catalogueFigures(const QString& label, const QString& asset, const TestEnv& env)
{
    SQLiteDatabaseHelper helper(SQLiteDatabaseHelper::Options { env.path() + "/docs-" + label, asset });
    QElapsedTimer open;
    open.start();
    QCoro::waitFor(helper.database());
    std::printf("%-10s first open (copy + index): %.1f ms\n", qPrintable(label), open.nsecsElapsed() / 1e6);
    const QString path = helper.databasePath();
    SqliteDb probe(path);
    // The prefixes are taken from the isr of the row at offset 777. That row matches its own
    // prefix, so each query has at least one hit.
    const QString key = probe.scalar(QStringLiteral("SELECT isr FROM items ORDER BY id LIMIT 1 OFFSET 777")).toString();
    for (const int length : { 2, 3, 6 }) {
        const QString query = key.left(length);
        int rows = 0;
        const double helperUs = QCoro::waitFor(helperMicros(helper, query, &rows));
        const double bareUs = bareMicros(path, query);
        std::printf("%-10s prefix %-8s rows %2d   searchByIsr %8.1f us   bare query %8.1f us\n", qPrintable(label),
                    qPrintable(query), rows, helperUs, bareUs);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Offscreen, so the page's widgets run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "corvanta.*=false");
    QApplication app(argc, argv);
    TestEnv env;

    const QString shipped = QCoreApplication::applicationDirPath() + "/data/assets/database/myitems.db";
    if (!QFile::exists(shipped)) {
        std::fprintf(stderr, "build the medicine_catalogue_asset target first (%s)\n", qPrintable(shipped));
        return 1;
    }
    std::printf("catalogue search, mean of %d runs each\n", kRounds);
    catalogueFigures(QStringLiteral("shipped"), shipped, env);

    const QString big = env.path() + "/big.db";
    QElapsedTimer writing;
    writing.start();
    // Uses the same seed as the shipped catalogue, at 100,000 rows.
    const QList<catalogue::Row> rows = catalogue::generate(catalogue::kShippedSeed, 100000);
    catalogue::write(big, rows);
    std::printf("100k rows generated and written: %lld rows, %.0f ms\n", qlonglong(rows.size()),
                writing.nsecsElapsed() / 1e6);
    catalogueFigures(QStringLiteral("100k"), big, env);

    // Keystroke to hits: the real page over the local backend's executable in a process of its own, with its demo
    // shop, and the shipped catalogue.
    AppPaths::setDataDir(QCoreApplication::applicationDirPath() + "/data");
    const QString dataDir = env.path() + "/backend";
    bench::ServerProcess server;
    // An empty uid is how serveShop reports that the server or shop could not be set up.
    if (bench::serveShop(server, dataDir).uid.isEmpty())
        return 1;
    backend::SupabaseClient* client = server.client();
    Preferences prefs(env.path() + "/page-prefs.json");
    AddItemsView view(std::make_shared<SupabaseItemsBackend>(client), &prefs, Clock::real());
    view.resize(1000, 800);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return 1;
    QTest::qWait(200);
    auto* name = view.findChild<QLineEdit*>(QStringLiteral("addItemName"));
    QList<double> times;
    for (const char* typed : { "ace", "cefix", "napa", "ulcan", "zin", "dexin", "mon", "pan" }) {
        name->clear();
        QTest::keyClicks(name, QStringLiteral("q")); // one character: the list empties
        QTest::qWait(50);
        name->clear();
        QElapsedTimer timer;
        QTest::keyClicks(name, QString::fromLatin1(typed));
        // The timer starts once all the characters are typed, so the figure runs from the last
        // keystroke and includes the page's typing pause.
        timer.start();
        // A word that gets no hits within 5 s is reported and left out of the mean.
        if (!QTest::qWaitFor([&] { return !view.hits().isEmpty(); }, 5000)) {
            std::printf("keystroke to hits: no hits for %s\n", typed);
            continue;
        }
        times << timer.nsecsElapsed() / 1e6;
        std::printf("keystroke to hits for %-6s %6.1f ms (%lld hits)\n", typed, times.last(),
                    qlonglong(view.hits().size()));
    }
    double sum = 0;
    for (double t : times)
        sum += t;
    // When every word failed, the mean is skipped rather than dividing by zero.
    if (!times.isEmpty())
        std::printf("keystroke to hits, mean: %.1f ms, of which 180 ms is the typing pause\n", sum / times.size());
    return 0;
}
