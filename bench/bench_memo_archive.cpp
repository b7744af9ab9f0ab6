// The saved memo archive at a real shop's size: 25,000 memos on this computer and 25,000 more on the server only
// (interleaved in date), the server being the executable in a process of its own with 100,000 items. Figures, each
// the median of a few runs, beside a baseline:
// - get_sell_history_memos alone (the server's header list: its time, its size and the server's memory after it);
// - opening the page to its first ten memos on screen (the page, the master list of 50,000, the first page with
//   its downloads) and the longest pause of the window meanwhile, against a bare SQLite read of the 25,000 local
//   records;
// - "Load More" at 990 memos, and a two-character search over 1,000 loaded memos: the archive's filter alone, and
//   typed into the page until its list shows the matches.
// Stops at the first call the server refuses.
#include "backend/supabase_client.h"
#include "bench_support.h"
#include "memo_list_rows.h"
#include "test_env.h"

#include "common/sqlite_db.h"
#include "db/final_memo_db.h"
#include "local_backend/local_store.h"
#include "sales_records/memo_archive.h"
#include "sales_records/memo_archive_rules.h"
#include "sales_records/sales_records_backend.h"
#include "views/sales_records/all_saved_memo_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdio>

namespace {

constexpr int kLocal = 25000;
constexpr int kServer = 25000;
constexpr int kItems = 100000;

using bench::median;
using bench::msSince;
using bench::spinUntil;

/// The server's own memos, two lines each, as the counter's sale saves them: memo i made (2i + 1) half hours ago,
/// between this computer's (2i half hours ago).
void seedServer(localbackend::LocalStore& store, const QString& owner)
{
    for (int i = 0; i < kItems; ++i)
        store.insertRow("all_client_data",
                        { { "owner_uid", owner },
                          { "item_id", bench::benchItemId(i) },
                          { "htl", 40 },
                          { "jfx", "" },
                          { "data", bench::benchItem(i) } });
    bench::seedServerMemos(
        store, owner, kServer, [](int i) { return i * 2 + 1; }, kItems);
}

} // namespace

int main(int argc, char** argv)
{
    bench::Application app(argc, argv);
    TestEnv env;
    const QString dataDir = env.path() + "/backend";
    QElapsedTimer seeding;
    seeding.start();
    const localbackend::DemoShop shop = bench::seedShopFolder(dataDir, seedServer);
    if (shop.uid.isEmpty())
        return 1;
    const QString kOwner = shop.uid;
    bench::seedOwnMemos(kOwner, kLocal, [](int i) { return i * 2; });
    std::printf("seeded %d items, %d server memos and %d local memos in %.1f s\n", kItems, kServer, kLocal,
                seeding.elapsed() / 1000.0);
    bench::ServerProcess server;
    if (!server.start(QStringLiteral(LOCAL_BACKEND_EXE), dataDir, shop))
        return 1;
    const auto backend = std::make_shared<SupabaseSalesRecordsBackend>(server.client());
    constexpr int kRuns = 5;

    // The server's header list alone, as the archive asks for it.
    const double serverIdleMb = server.rssMb();
    QList<double> listCall;
    qsizetype listBytes = 0;
    QJsonArray headers;
    QByteArray answer;
    for (int r = 0; r < kRuns; ++r) {
        QElapsedTimer t;
        t.start();
        try {
            const QByteArray text = QCoro::waitFor(
                server.client()->rpcText("get_sell_history_memos", { { "p_uid", kOwner }, { "p_all", false } }));
            listCall << msSince(t);
            listBytes = text.size();
            answer = text;
            headers = backend::SupabaseClient::rpcAnswer(text).toArray();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "get_sell_history_memos was refused: %s\n", e.what());
            return 2;
        }
    }
    const double serverAfterListMb = server.rssMb();
    if (headers.size() < kServer) { // the demo shop's own past memos come with them
        std::fprintf(stderr, "the server listed %lld headers, fewer than %d\n", static_cast<long long>(headers.size()),
                     kServer);
        return 2;
    }

    QList<double> readAll;
    for (int r = 0; r < kRuns; ++r) {
        QElapsedTimer t;
        t.start();
        const auto rows = FinalMemoDB::getAllFinalMemos(kOwner);
        readAll << msSince(t);
        if (rows.size() != kLocal)
            return 1;
    }

    // The master list's parts, as the archive makes them: the local records' ids and dates, then their list joined
    // with the server's headers read from the answer's text, in the memo order.
    QList<double> readLight;
    QList<double> join;
    for (int r = 0; r < kRuns; ++r) {
        QElapsedTimer t;
        t.start();
        const auto local = FinalMemoDB::memoDates(FinalMemoDB::database(), kOwner);
        readLight << msSince(t);
        t.restart();
        const auto master
            = MemoArchiveRules::joinServerHeaders(MemoArchiveRules::buildCompactMasterList(local, {}, kOwner), answer);
        join << msSince(t);
        if (master.memos.size() < size_t(kLocal + kServer)) {
            std::fprintf(stderr, "the master list holds %zu memos, fewer than %d\n", master.memos.size(),
                         kLocal + kServer);
            return 3;
        }
    }

    // Each run opens the page anew; its first page downloads the server memos it reaches, so each run starts
    // from a store without them.
    QList<double> open;
    QList<double> openPause;
    QList<double> openJoined;
    QList<double> loadOnly;
    for (int r = 0; r < kRuns; ++r) {
        FinalMemoDB::database().run(QStringLiteral("DELETE FROM final_memo_history WHERE memo_id LIKE 'USER2-%'"));
        {
            MemoArchive archive(*backend);
            QElapsedTimer t;
            t.start();
            QCoro::waitFor(archive.loadMemos());
            loadOnly << msSince(t);
        }
        FinalMemoDB::database().run(QStringLiteral("DELETE FROM final_memo_history WHERE memo_id LIKE 'USER2-%'"));
        bench::PauseMeter pauses;
        pauses.start();
        QElapsedTimer t;
        t.start();
        AllSavedMemoView view(backend, {});
        view.resize(1000, 800);
        view.show();
        const bool shown = spinUntil([&] {
            const auto rows = shownMemoRows(&view);
            return rows.size() >= 10 && rows.last().list->isVisible();
        });
        open << msSince(t);
        // Then the server's memos joined in: the whole list made and its first page in view.
        const bool joined = spinUntil([&] {
            return view.archive().masterCount() >= kLocal + kServer && !view.archive().isPageLoading()
                && shownMemoRows(&view).size() >= 10;
        });
        openJoined << msSince(t);
        openPause << pauses.longest();
        if (!joined) {
            std::fprintf(stderr, "the server's memos never joined the list\n");
            return 2;
        }
        if (!shown) {
            std::fprintf(stderr, "the page never showed its first ten memos (%lld shown)\n",
                         static_cast<long long>(shownMemoRows(&view).size()));
            return 2;
        }
    }

    // 1,000 memos in view, then "12" typed.
    AllSavedMemoView view(backend, {});
    view.resize(1000, 800);
    view.show();
    MemoArchive& archive = view.archive();
    spinUntil([&] { return !archive.isLoading() && archive.loadedList().size() == 10; });
    while (archive.loadedList().size() < 990)
        QCoro::waitFor(archive.loadMore());
    spinUntil([&] { return shownMemoRows(&view).size() == 990; });
    // "Load More" with 990 memos on the list: the page until its ten new rows show, and the window's longest pause.
    bench::PauseMeter morePauses;
    morePauses.start();
    QElapsedTimer moreTimer;
    moreTimer.start();
    QTest::mouseClick(view.findChild<QPushButton*>(QStringLiteral("loadMoreButton")), Qt::LeftButton);
    spinUntil([&] { return shownMemoRows(&view).size() == 1000; });
    const double moreMs = msSince(moreTimer);
    const double morePause = morePauses.longest();
    const QString query = QStringLiteral("77");
    QList<double> filter;
    int matches = 0;
    for (int r = 0; r < kRuns; ++r) {
        archive.onSearchChanged(QString());
        QElapsedTimer t;
        t.start();
        archive.onSearchChanged(query);
        filter << msSince(t);
        matches = int(archive.shownList().size());
    }
    QList<double> typed;
    auto* field = view.findChild<QLineEdit*>(QStringLiteral("memoSearchInput"));
    for (int r = 0; r < kRuns; ++r) {
        field->clear();
        spinUntil([&] { return shownMemoRows(&view).size() == 1000; });
        QElapsedTimer t;
        t.start();
        field->setText(query);
        spinUntil([&] {
            const auto rows = shownMemoRows(&view);
            return rows.size() == matches && (rows.isEmpty() || rows.first().list->isVisible());
        });
        typed << msSince(t);
    }

    std::printf("memo archive: %d local memos, %d server-only headers, %d items, server in its own process\n", kLocal,
                kServer, kItems);
    std::printf("  get_sell_history_memos alone:           %8.1f ms (worst %.1f), %.1f MB sent\n", median(listCall),
                bench::worst(listCall), listBytes / 1e6);
    std::printf("    server memory: %.1f MB before the calls, %.1f MB after %d, %.1f MB at the end (goal: flat)\n",
                serverIdleMb, serverAfterListMb, kRuns, server.rssMb());
    std::printf("    baseline as filed: 1,450-2,630 ms, 5.1 MB; server memory 27 -> 110-141 MB after one call\n");
    std::printf("  open page -> first 10 memos on screen: %8.1f ms (median of %d, worst %.1f; goal < 200 ms; as "
                "filed 1,900-4,300 ms)\n",
                median(open), kRuns, bench::worst(open));
    std::printf("    the server's memos joined, first page in view: %8.1f ms (worst %.1f)\n", median(openJoined),
                bench::worst(openJoined));
    std::printf(
        "    longest pause of the window until then: %8.1f ms (worst %.1f; goal < 50 ms; as filed up to 488 ms)\n",
        median(openPause), bench::worst(openPause));
    std::printf("    of which the archive load alone:      %8.1f ms\n", median(loadOnly));
    std::printf("    baseline: read the %d local records: %8.1f ms (bare SQLite, every column)\n", kLocal,
                median(readAll));
    std::printf("    local ids and dates read:              %8.1f ms\n", median(readLight));
    std::printf("    master list of %d (join from the answer's text, order): %8.1f ms\n", kLocal + kServer,
                median(join));
    std::printf("  \"Load More\" at 990 memos listed -> 1,000: %8.1f ms, longest pause %.1f ms\n", moreMs, morePause);
    std::printf("  2-character search over 1,000 loaded memos (%d matches):\n", matches);
    std::printf("    archive filter alone:                 %8.2f ms\n", median(filter));
    std::printf("    typed into the page until listed:     %8.1f ms\n", median(typed));
    FinalMemoDB::close();
    return 0;
}
