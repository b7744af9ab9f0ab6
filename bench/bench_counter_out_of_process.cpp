// The counter as a shop runs it: the program's own window against the local backend executable running in a process
// of its own, at 100,000 items beside the same in the demo shop. Not a test: it prints figures.
// - scan to memo line: a barcode typed with Enter until the memo has painted its line (the sale changes the item's
//   stock, so the server's stock figures change with it), and its first part, Enter to the sale dialog; goal < 20 ms;
//   the same for the first line of a new memo, which also fixes the memo's sale date and running mode;
// - memory: this program's resident memory with the counter open and 100,000 items cached; then, in the program's
//   main frame over a shop's size of data (25,000 memos on this computer and 25,000 on the server, three years of
//   days of counter rows), after All Saved Memo has been opened once and left, and after each page of the
//   navigation in turn, back at the counter at the end, with the peak from the first page on; and the server's
//   after the sales; goal < 100 MB after any work (the shop is seeded, the item cache filled and the memos saved by a
//   process of their own);
// - start-up: the program itself started to its first frame, beside a minimal Qt window's first frame, each a
//   fresh process grabbing that frame (goal: within 1.3x);
// - start-up to the usable counter: a fresh program with a stored signed-in session against the server of the
//   large shop, until the counter has painted a frame with its search box holding the focus and what waited for
//   that frame has run: from the program's start (the sign-in gate's 600 ms wait included), the same less that
//   wait, and its part from the gate's hand-over on, each beside a minimal Qt window's start to its first painted
//   frame taken the same way in the same run (goal: within 1.3x). The program reports its moments itself
//   (CORVANTA_STARTUP_TIMES), each process reading the same steady clock.
//
//   bench_counter_out_of_process [--items N] [--memos N] [--rounds N] [--spacing MS] [--start-up-only]
//   (scans 200 ms apart unless told; --start-up-only leaves out the counter and memory figures)

#include "app_context.h"
#include "backend/supabase_client.h"
#include "bench_support.h"
#include "common/sqlite_db.h"
#include "core/app_page.h"
#include "db/all_item_db.h"
#include "db/final_memo_db.h"
#include "db/memo_db.h"
#include "db/memo_notifier.h"
#include "fake_scanner_bridge.h"
#include "layout/app_shell.h"
#include "local_backend/local_backend.h"
#include "local_backend/local_store.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "sales_records/memo_archive.h"
#include "test_env.h"
#include "views/counter/home_view.h"
#include "views/sales_records/all_saved_memo_view.h"
#include "views/widgets/memo_blank_panel.h"
#include "views/widgets/sale_dialog_panel.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <qcorotask.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

/// Days of counter rows in the large shop.
constexpr int kDays = 3 * 365;

/// The demo shop and `items` more items in a data folder, written before any server holds it; a large shop also
/// keeps `memos` memos saved on the server only and three years of days of counter rows.
localbackend::DemoShop seed(const QString& dataDir, int items, int memos)
{
    return bench::seedShopFolder(dataDir, [items, memos](localbackend::LocalStore& store, const QString& owner) {
        bench::seedBenchItems(store, owner, items);
        if (items == 0)
            return;
        // This computer's memos (seeded by prepare()) fall between the server's.
        bench::seedServerMemos(
            store, owner, memos, [](int i) { return i * 2 + 1; }, items);
        bench::seedCounterDays(store, owner, QDate::currentDate(), kDays);
    });
}

/// The client's item cache holding every item, as after weeks of searches.
void fillCache(const QString& owner, int items)
{
    SqliteTransaction tx(AllItemDB::database());
    for (int i = 0; i < items; ++i) {
        QJsonObject rec = bench::benchItem(i);
        rec.insert("iid", bench::benchItemId(i));
        rec.insert("htl", "1000");
        rec.insert("jfx", "");
        AllItemDB::upsertItem(rec.toVariantMap(), bench::benchItemId(i), owner, "2025-01-01T00:00:00+00:00");
    }
    tx.commit();
}

/// The program's memory along a shop's day in its own main frame, in MB resident.
struct PageMemory
{
    /// All Saved Memo opened once until its whole list is in, then back at the counter.
    double afterArchive = 0;
    /// Each page of the navigation at the end of its visit, in the navigation's order.
    QList<QPair<AppPage, double>> pages;
    /// Back at the counter after every page.
    double afterPages = 0;
    /// The most the program held from the first page on.
    double peak = 0;
};

/// Forgets the largest resident size so far, so that the next reading of VmHWM is the peak from here on.
void resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

/// Lets the page shown load: All Saved Memo until it holds its whole list (at least `memos` memos) and no page of it
/// is loading, and half a second more, the others for a fixed while.
void letPageLoad(AppShell& shell, int memos)
{
    QTest::qWait(1500);
    auto* page = qobject_cast<AllSavedMemoView*>(shell.currentPageWidget());
    if (!page)
        return;
    const MemoArchive& archive = page->archive();
    if (!bench::spinUntil(
            [&] { return archive.masterCount() >= memos && !archive.isLoading() && !archive.isPageLoading(); })) {
        std::printf("All Saved Memo did not list its %d memos within a minute\n", memos);
        std::exit(1);
    }
    // As long as the other pages are read after they have loaded.
    QTest::qWait(500);
}

/// Opens All Saved Memo once and goes back to the counter, then visits every page of the navigation in turn in the
/// program's own main frame, as a shop's day goes, letting each load, and ends back at the counter; the program's
/// memory after each.
PageMemory visitEveryPage(backend::SupabaseClient* client, const QString& folder, int memos)
{
    Preferences preferences(folder + QStringLiteral("/frame-prefs.json"));
    preferences.setString(QStringLiteral("username"), QStringLiteral("bench"));
    FakeScannerBridge bridge;
    AppContext context(AppContext::Parts { .client = client, .preferences = &preferences, .scannerBridge = &bridge });
    AppShell shell(context);
    shell.resize(1100, 800);
    shell.show();
    PageMemory out;
    resetPeakMemory();
    shell.selectPage(AppPage::allSavedMemo);
    letPageLoad(shell, memos);
    shell.selectPage(AppPage::home);
    QTest::qWait(500);
    out.afterArchive = bench::rssMbOf();
    for (const AppPage page : allAppPages()) {
        shell.selectPage(page);
        letPageLoad(shell, memos);
        out.pages.append({ page, bench::rssMbOf() });
    }
    shell.selectPage(AppPage::home);
    QTest::qWait(500);
    out.afterPages = bench::rssMbOf();
    out.peak = bench::statusMbOf("VmHWM:");
    return out;
}

struct ShopFigures
{
    QList<double> toDialog;
    QList<double> toLine;
    QList<double> toFirstLine;
    double rssCounter = 0;
    PageMemory pages;
    double rssServer = 0;
    localbackend::DemoShop shop;
};

/// With --prepare DIR ITEMS MEMOS: the shop's data folder seeded, the client's item cache filled and, in a large
/// shop, MEMOS memos saved on this computer, in a process of their own, so that what they take stays out of the
/// program's memory figures; prints the shop's sign-in.
int prepare(int argc, char** argv)
{
    bench::Application app(argc, argv);
    QStandardPaths::setTestModeEnabled(true); // the parent's TestEnv folders, passed on in the environment
    const int items = QString::fromLocal8Bit(argv[3]).toInt();
    const int memos = QString::fromLocal8Bit(argv[4]).toInt();
    const localbackend::DemoShop shop = seed(QString::fromLocal8Bit(argv[2]), items, memos);
    if (shop.uid.isEmpty())
        return 1;
    if (items > 0) {
        fillCache(shop.uid, items);
        bench::seedOwnMemos(shop.uid, memos, [](int i) { return i * 2; });
    }
    AllItemDB::close();
    FinalMemoDB::close();
    std::printf("shop\t%s\t%s\t%s\t%s\n", qPrintable(shop.email), qPrintable(shop.password), qPrintable(shop.uid),
                qPrintable(shop.userNames.value(0)));
    return 0;
}

localbackend::DemoShop prepared(const QString& dataDir, int items, int memos)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(),
            { "--prepare", dataDir, QString::number(items), QString::number(memos) });
    localbackend::DemoShop shop;
    if (!p.waitForFinished(30 * 60 * 1000) || p.exitCode() != 0)
        return shop;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() == 5 && parts.first() == "shop") {
            shop.email = QString::fromUtf8(parts.at(1));
            shop.password = QString::fromUtf8(parts.at(2));
            shop.uid = QString::fromUtf8(parts.at(3));
            shop.userNames = QStringList { QString::fromUtf8(parts.at(4)) };
        }
    }
    return shop;
}

bool runShop(const QString& dataDir, int items, int memos, int rounds, int spacingMs, ShopFigures& out)
{
    const localbackend::DemoShop shop = prepared(dataDir, items, memos);
    out.shop = shop;
    if (shop.uid.isEmpty()) {
        std::printf("the shop of %d items could not be prepared\n", items);
        return false;
    }
    bench::ServerProcess server;
    if (!server.start(QStringLiteral(LOCAL_BACKEND_EXE), dataDir, shop))
        return false;
    const QStringList demoCodes { "8941100500040", "8941100500019", "8941100500057", "8941100500071" };
    {
        const bench::CounterParts counter(dataDir, server.client());
        HomeView view(true, counter.services());
        view.resize(1100, 800);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            return false;
        // One scan first: the connection and the statements warm up as they do in a shop's first minute.
        QList<double> warm;
        bench::scanToMemoLine(view, counter.memoNotifier(), demoCodes.mid(0, 1), 1, &warm);
        out.toLine
            = bench::scanToMemoLine(view, counter.memoNotifier(), demoCodes, rounds, &out.toDialog, nullptr, spacingMs);
        QList<double> firstDialog;
        out.toFirstLine = bench::scanToMemoLine(view, counter.memoNotifier(), demoCodes, rounds, &firstDialog,
                                                counter.services().preferences, spacingMs);
        out.rssCounter = bench::rssMbOf(QStringLiteral("/proc/self/status"));
        out.rssServer = server.rssMb();
    }
    // Every memo of both sides is listed (the demo shop's own past sales come with them).
    out.pages = visitEveryPage(server.client(), dataDir, 2 * memos);
    return !out.toLine.isEmpty();
}

/// Milliseconds from starting `program` until it ends after grabbing its first frame into a picture.
QList<double> startUps(const QString& program, const QStringList& args, const QString& pngPath, int runs)
{
    QList<double> ms;
    for (int r = 0; r < runs; ++r) {
        QFile::remove(pngPath);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CORVANTA_SCREENSHOT", pngPath);
        env.insert("QT_LOGGING_RULES", "corvanta.*=false");
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer t;
        t.start();
        p.start(program, args);
        if (!p.waitForFinished(60000) || !QFile::exists(pngPath))
            return {};
        ms << bench::msSince(t);
    }
    return ms;
}

double steadyNowMs()
{
    return double(
               std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                   .count())
        / 1e6;
}

/// Starts `program` with `env` and CORVANTA_STARTUP_TIMES set, waits until it ends and answers the moments it
/// wrote, each in ms since it was started; empty when it failed or wrote none.
QHash<QString, double> startMoments(const QString& program, const QProcessEnvironment& env, const QString& timesPath)
{
    QFile::remove(timesPath);
    QProcess p;
    QProcessEnvironment withTimes = env;
    withTimes.insert("CORVANTA_STARTUP_TIMES", timesPath);
    withTimes.insert("QT_LOGGING_RULES", "corvanta.*=false");
    p.setProcessEnvironment(withTimes);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const double started = steadyNowMs();
    p.start(program, {});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    QFile file(timesPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QHash<QString, double> moments;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            moments.insert(QString::fromUtf8(parts.at(0)), parts.at(1).toDouble() / 1e6 - started);
    }
    return moments;
}

struct UsableFigures
{
    QList<double> minimalFrame; // the minimal window's first painted frame
    QList<double> toGate; // to the sign-in gate's wait
    QList<double> usable; // to the usable counter, the gate's wait included
    QList<double> usableLessWait; // to the usable counter, less the gate's wait
    QList<double> afterWait; // the gate's hand-over to the usable counter
};

/// The program started `runs` times with a session stored in `home` against `server`, each run beside a minimal
/// window's start; false when a start did not reach the usable counter.
bool usableStartUps(const QString& home, const bench::ServerProcess& server, const QString& timesPath, int runs,
                    UsableFigures& out)
{
    const QString bin = QCoreApplication::applicationDirPath();
    const QProcessEnvironment env = bench::programEnvironment(home, server);
    const double waitMs = 600;
    for (int r = 0; r < runs; ++r) {
        const QHash<QString, double> minimal = startMoments(bin + "/bench_minimal_window", env, timesPath);
        const QHash<QString, double> tavo = startMoments(bin + "/corvanta-tavo", env, timesPath);
        if (!minimal.contains("frame") || !tavo.contains("gate") || !tavo.contains("handover")
            || !tavo.contains("counter")) {
            std::printf("start-up to the usable counter: run %d did not report its moments\n", r + 1);
            return false;
        }
        out.minimalFrame << minimal.value("frame");
        out.toGate << tavo.value("gate");
        out.usable << tavo.value("counter");
        out.usableLessWait << tavo.value("counter") - waitMs;
        out.afterWait << tavo.value("counter") - tavo.value("handover");
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && QByteArray(argv[1]) == "--prepare")
        return prepare(argc, argv);
    bench::Application app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption itemsOpt("items", "Items of the large shop beside the demo's.", "N", "100000");
    const QCommandLineOption roundsOpt("rounds", "Rounds of four scans in each shop.", "N", "5");
    const QCommandLineOption spacingOpt("spacing", "Milliseconds between a line painted and the next scan.", "MS",
                                        "200");
    const QCommandLineOption startUpOnlyOpt("start-up-only", "Only the start-up figures.");
    const QCommandLineOption memosOpt(
        "memos", "Memos of the large shop saved on this computer, and as many on the server only.", "N", "25000");
    parser.addOptions({ itemsOpt, memosOpt, roundsOpt, spacingOpt, startUpOnlyOpt });
    parser.process(app);
    const int items = parser.value(itemsOpt).toInt();
    const int memos = parser.value(memosOpt).toInt();
    const int rounds = parser.value(roundsOpt).toInt();
    const int spacing = parser.value(spacingOpt).toInt();

    const bool startUpOnly = parser.isSet(startUpOnlyOpt);

    TestEnv env;
    ShopFigures small;
    ShopFigures large;
    const QString largeDir = env.path() + "/large";
    if (startUpOnly) {
        large.shop = prepared(largeDir, items, memos);
        if (large.shop.uid.isEmpty())
            return 1;
    } else {
        if (!runShop(env.path() + "/small", 0, 0, rounds, spacing, small))
            return 1;
        MemoDB::close();
        AllItemDB::close();
        if (!runShop(largeDir, items, memos, rounds, spacing, large))
            return 1;
        MemoDB::close();
        AllItemDB::close();
    }

    // Start-up to the usable counter: the large shop's server in its own process and the program signed in to it.
    const int usableRuns = 7;
    UsableFigures usable;
    {
        bench::ServerProcess server;
        if (!server.start(QStringLiteral(LOCAL_BACKEND_EXE), largeDir, large.shop))
            return 1;
        const QString home = env.path() + "/program-home";
        if (!bench::signInProgram(home, server, large.shop)) {
            std::printf("the program could not be signed in to the shop\n");
            return 1;
        }
        if (!usableStartUps(home, server, env.path() + "/start-up-times.txt", usableRuns, usable))
            return 1;
    }

    // Start-up, each a fresh process: the program (to its first frame) and the bare window.
    const QString png = env.path() + "/first-frame.png";
    const QString program = QCoreApplication::applicationDirPath() + "/corvanta-tavo";
    const QList<double> minimal
        = startUps(QCoreApplication::applicationDirPath() + "/bench_minimal_window", {}, png, 5);
    const QList<double> tavo = startUps(program, {}, png, 5);

    if (!startUpOnly) {
        std::printf("\ncounter against the server executable (out of process), %d rounds of 4 scans, %d ms apart\n",
                    rounds, spacing);
        std::printf("  %-40s median %7.1f ms (worst %7.1f) | demo shop %7.1f ms\n", "Enter to sale dialog at 100k",
                    bench::median(large.toDialog), bench::worst(large.toDialog), bench::median(small.toDialog));
        std::printf("  %-40s median %7.1f ms (worst %7.1f) | demo shop %7.1f ms | goal 20 ms\n",
                    "scan to memo line at 100k", bench::median(large.toLine), bench::worst(large.toLine),
                    bench::median(small.toLine));
        std::printf("  %-40s median %7.1f ms (worst %7.1f) | demo shop %7.1f ms | goal 20 ms\n",
                    "scan to a new memo's first line at 100k", bench::median(large.toFirstLine),
                    bench::worst(large.toFirstLine), bench::median(small.toFirstLine));
        std::printf("program memory (resident), goal 100 MB after any work; the large shop: %d items, %d memos on "
                    "this computer and %d on the server, %d days of counter rows\n",
                    items, memos, memos, kDays);
        std::printf("  %-48s %7.1f MB | demo shop %7.1f MB\n", "counter open, every item cached", large.rssCounter,
                    small.rssCounter);
        std::printf("  %-48s %7.1f MB | demo shop %7.1f MB | as filed 122 MB\n",
                    "All Saved Memo opened once, back at the counter", large.pages.afterArchive,
                    small.pages.afterArchive);
        std::printf("  each page at the end of its visit (1.5 s; All Saved Memo 0.5 s after its whole list is in):\n");
        for (qsizetype i = 0; i < large.pages.pages.size(); ++i)
            std::printf("    %-46s %7.1f MB | demo shop %7.1f MB\n",
                        qPrintable(appPageText(large.pages.pages.at(i).first).section(u'.', 1)),
                        large.pages.pages.at(i).second,
                        i < small.pages.pages.size() ? small.pages.pages.at(i).second : 0.0);
        const auto highest = [](const PageMemory& m) {
            double most = std::max(m.afterArchive, m.afterPages);
            for (const auto& page : m.pages)
                most = std::max(most, page.second);
            return most;
        };
        std::printf("  %-48s %7.1f MB | demo shop %7.1f MB\n", "highest of the readings above", highest(large.pages),
                    highest(small.pages));
        std::printf("  %-48s %7.1f MB | demo shop %7.1f MB | as filed 97-140 MB\n",
                    "after every page, back at the counter", large.pages.afterPages, small.pages.afterPages);
        std::printf("  %-48s %7.1f MB | demo shop %7.1f MB | as filed 141-173 MB\n",
                    "peak from the first page on (VmHWM)", large.pages.peak, small.pages.peak);
        std::printf("  %-48s %7.1f MB | demo shop %7.1f MB\n", "server after the sales", large.rssServer,
                    small.rssServer);
    }
    if (tavo.isEmpty() || minimal.isEmpty()) {
        std::printf("start-up: not measured (%s did not grab its first frame)\n",
                    tavo.isEmpty() ? "the program" : "the minimal window");
    } else {
        std::printf("start-up to the first frame: program median %.1f ms | minimal Qt window %.1f ms | ratio %.2fx "
                    "(goal 1.3x)\n",
                    bench::median(tavo), bench::median(minimal), bench::median(tavo) / bench::median(minimal));
    }
    const double frame = bench::median(usable.minimalFrame);
    std::printf("start-up to the usable counter (signed in, server of %d items in its own process), %d starts, each "
                "beside a minimal Qt window's start to its first painted frame (median %.1f ms); the counter is usable "
                "once it has painted a frame with its search box holding the focus and what waited for that frame has "
                "run:\n",
                items, usableRuns, frame);
    const auto against = [frame](const char* what, const QList<double>& ms, const char* goal) {
        std::printf("  %-60s median %7.1f ms (worst %7.1f) | minimal window %7.1f ms | ratio %.2fx%s\n", what,
                    bench::median(ms), bench::worst(ms), frame, bench::median(ms) / frame, goal);
    };
    std::printf("  %-60s median %7.1f ms (worst %7.1f)\n", "from the program's start to the sign-in gate's wait",
                bench::median(usable.toGate), bench::worst(usable.toGate));
    against("from the program's start, the gate's 600 ms wait included", usable.usable, "");
    against("from the program's start, less the gate's 600 ms wait", usable.usableLessWait, " (goal 1.3x)");
    against("from the gate's hand-over (after its wait) only", usable.afterWait, " (goal 1.3x)");
    return 0;
}
