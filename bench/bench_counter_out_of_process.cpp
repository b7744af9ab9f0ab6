// The counter as a shop runs it: the program's own window against the local backend executable running in a process
// of its own, at 100,000 items beside the same at the demo shop's 46 items. Not a test: it prints figures.
// - scan to memo line: a barcode typed with Enter until the memo has painted its line (the sale changes the item's
//   stock, so the server's stock figures change with it), and its first part, Enter to the sale dialog; goal < 20 ms;
//   the same for the first line of a new memo, which also fixes the memo's sale date and running mode;
// - memory: this program's resident memory with the counter open and 100,000 items cached, then after every page
//   of the navigation has been visited in the program's main frame, back at the counter, and the server's after
//   the sales; goal < 100 MB each (the shop
//   is seeded and the item cache filled by a process of their own);
// - start-up: the program itself started to its first frame, beside a minimal Qt window's first frame, each a
//   fresh process grabbing that frame (goal: within 1.3x);
// - start-up to the usable counter: a fresh program with a stored signed-in session against the server of the
//   large shop, from its start until the counter has painted a frame with its search box holding the focus, less
//   the sign-in gate's 600 ms wait, and its part from the gate's hand-over on, each beside a minimal Qt window's
//   first painted frame taken the same way in the same run (goal: within 1.3x). The program reports its moments
//   itself (CORVANTA_STARTUP_TIMES), each process reading the same steady clock.
//
//   bench_counter_out_of_process [--items N] [--rounds N] [--spacing MS] [--start-up-only]
//   (scans 200 ms apart unless told; --start-up-only leaves out the counter and memory figures)

#include "app_context.h"
#include "backend/supabase_client.h"
#include "bench_support.h"
#include "common/sqlite_db.h"
#include "core/app_page.h"
#include "db/all_item_db.h"
#include "db/memo_db.h"
#include "db/memo_notifier.h"
#include "fake_scanner_bridge.h"
#include "layout/app_shell.h"
#include "local_backend/local_backend.h"
#include "local_backend/local_store.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "test_env.h"
#include "views/counter/home_view.h"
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

/// The demo shop and `items` more items in a data folder, written before any server holds it.
localbackend::DemoShop seed(const QString& dataDir, int items)
{
    return bench::seedShopFolder(dataDir, [items](localbackend::LocalStore& store, const QString& owner) {
        QJsonObject base = store.select("all_client_data", { { "owner_uid", owner } }).first().toObject();
        base.remove("id");
        for (int i = 0; i < items; ++i) {
            QJsonObject row = base;
            row.insert("item_id", bench::benchItemId(i));
            row.insert("htl", 1000);
            row.insert("data", bench::benchItem(i));
            store.insertRow("all_client_data", row);
        }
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

/// Visits every page of the navigation in turn in the program's own main frame, as a shop's day goes, letting each
/// load for a while, and ends back at the counter.
void visitEveryPage(backend::SupabaseClient* client, const QString& folder)
{
    Preferences preferences(folder + QStringLiteral("/frame-prefs.json"));
    preferences.setString(QStringLiteral("username"), QStringLiteral("bench"));
    FakeScannerBridge bridge;
    AppContext context(AppContext::Parts { .client = client, .preferences = &preferences, .scannerBridge = &bridge });
    AppShell shell(context);
    shell.resize(1100, 800);
    shell.show();
    for (const AppPage page : allAppPages()) {
        shell.selectPage(page);
        QTest::qWait(1500);
    }
    shell.selectPage(AppPage::home);
    QTest::qWait(500);
}

struct ShopFigures
{
    QList<double> toDialog;
    QList<double> toLine;
    QList<double> toFirstLine;
    double rssCounter = 0;
    double rssAfterPages = 0;
    double rssServer = 0;
    localbackend::DemoShop shop;
};

/// With --prepare DIR ITEMS: the shop's data folder seeded and the client's item cache filled in a process of their
/// own, so that what they take stays out of the program's memory figures; prints the shop's sign-in.
int prepare(int argc, char** argv)
{
    bench::Application app(argc, argv);
    QStandardPaths::setTestModeEnabled(true); // the parent's TestEnv folders, passed on in the environment
    const int items = QString::fromLocal8Bit(argv[3]).toInt();
    const localbackend::DemoShop shop = seed(QString::fromLocal8Bit(argv[2]), items);
    if (shop.uid.isEmpty())
        return 1;
    if (items > 0)
        fillCache(shop.uid, items);
    AllItemDB::close();
    std::printf("shop\t%s\t%s\t%s\t%s\n", qPrintable(shop.email), qPrintable(shop.password), qPrintable(shop.uid),
                qPrintable(shop.userNames.value(0)));
    return 0;
}

localbackend::DemoShop prepared(const QString& dataDir, int items)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), { "--prepare", dataDir, QString::number(items) });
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

bool runShop(const QString& dataDir, int items, int rounds, int spacingMs, ShopFigures& out)
{
    const localbackend::DemoShop shop = prepared(dataDir, items);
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
    visitEveryPage(server.client(), dataDir);
    out.rssAfterPages = bench::rssMbOf(QStringLiteral("/proc/self/status"));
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

/// The program's surroundings: its own home folder (where its session is kept) and the server to ask.
QProcessEnvironment programEnvironment(const QString& home, const bench::ServerProcess& server)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("CORVANTA_BACKEND_URL", server.url());
    env.insert("CORVANTA_ANON_KEY", server.anonKey());
    return env;
}

struct UsableFigures
{
    QList<double> minimalFrame; // the minimal window's first painted frame
    QList<double> toGate; // to the sign-in gate's wait
    QList<double> usableLessWait; // to the usable counter, less the gate's wait
    QList<double> afterWait; // the gate's hand-over to the usable counter
};

/// The program started `runs` times with a session stored in `home` against `server`, each run beside a minimal
/// window's start; false when a start did not reach the usable counter.
bool usableStartUps(const QString& home, const bench::ServerProcess& server, const QString& timesPath, int runs,
                    UsableFigures& out)
{
    const QString bin = QCoreApplication::applicationDirPath();
    const QProcessEnvironment env = programEnvironment(home, server);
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
        out.usableLessWait << tavo.value("counter") - waitMs;
        out.afterWait << tavo.value("counter") - tavo.value("handover");
    }
    return true;
}

/// Keeps a signed-in session in `home` as the sign-in page does, for the program started there.
bool signInProgram(const QString& home, const bench::ServerProcess& server, const localbackend::DemoShop& shop)
{
    QProcess p;
    const QProcessEnvironment env = programEnvironment(home, server);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QCoreApplication::applicationDirPath() + "/screenshot_sign_in",
            { shop.email, shop.password, shop.userNames.value(0) });
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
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
    parser.addOptions({ itemsOpt, roundsOpt, spacingOpt, startUpOnlyOpt });
    parser.process(app);
    const int items = parser.value(itemsOpt).toInt();
    const int rounds = parser.value(roundsOpt).toInt();
    const int spacing = parser.value(spacingOpt).toInt();

    const bool startUpOnly = parser.isSet(startUpOnlyOpt);

    TestEnv env;
    ShopFigures small;
    ShopFigures large;
    const QString largeDir = env.path() + "/large";
    if (startUpOnly) {
        large.shop = prepared(largeDir, items);
        if (large.shop.uid.isEmpty())
            return 1;
    } else {
        if (!runShop(env.path() + "/small", 0, rounds, spacing, small))
            return 1;
        MemoDB::close();
        AllItemDB::close();
        if (!runShop(largeDir, items, rounds, spacing, large))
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
        if (!signInProgram(home, server, large.shop)) {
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
        std::printf("  %-40s median %7.1f ms (worst %7.1f) | at 46 items %7.1f ms\n", "Enter to sale dialog at 100k",
                    bench::median(large.toDialog), bench::worst(large.toDialog), bench::median(small.toDialog));
        std::printf("  %-40s median %7.1f ms (worst %7.1f) | at 46 items %7.1f ms | goal 20 ms\n",
                    "scan to memo line at 100k", bench::median(large.toLine), bench::worst(large.toLine),
                    bench::median(small.toLine));
        std::printf("  %-40s median %7.1f ms (worst %7.1f) | at 46 items %7.1f ms | goal 20 ms\n",
                    "scan to a new memo's first line at 100k", bench::median(large.toFirstLine),
                    bench::worst(large.toFirstLine), bench::median(small.toFirstLine));
        std::printf("memory (resident), goal 100 MB each\n");
        std::printf("  program, counter open, %d items cached: %7.1f MB | at 46 items %7.1f MB\n", items,
                    large.rssCounter, small.rssCounter);
        std::printf("  program after visiting every page:         %7.1f MB | at 46 items %7.1f MB | as filed 365 MB\n",
                    large.rssAfterPages, small.rssAfterPages);
        std::printf("  server after the sales:                    %7.1f MB | at 46 items %7.1f MB\n", large.rssServer,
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
                "beside a minimal Qt window's first painted frame (median %.1f ms):\n",
                items, usableRuns, frame);
    std::printf("  %-44s median %7.1f ms (worst %7.1f)\n", "to the sign-in gate's wait", bench::median(usable.toGate),
                bench::worst(usable.toGate));
    std::printf("  %-44s median %7.1f ms (worst %7.1f) | minimal window %7.1f ms | ratio %.2fx (goal 1.3x)\n",
                "to the usable counter less the 600 ms wait", bench::median(usable.usableLessWait),
                bench::worst(usable.usableLessWait), frame, bench::median(usable.usableLessWait) / frame);
    std::printf("  %-44s median %7.1f ms (worst %7.1f) | minimal window %7.1f ms | ratio %.2fx (goal 1.3x)\n",
                "from the gate's hand-over to the usable counter", bench::median(usable.afterWait),
                bench::worst(usable.afterWait), frame, bench::median(usable.afterWait) / frame);
    return 0;
}
