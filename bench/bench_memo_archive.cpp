// The saved memo archive at a real shop's size: 25,000 memos on this computer and 25,000 more on the server only
// (interleaved in date). Figures, each the median of a few runs, beside a baseline:
// - opening the page to its first ten memos on screen (the page, the master list of 50,000, the first page with
//   its downloads) and the longest pause of the window meanwhile, against a bare SQLite read of the 25,000 local
//   records;
// - a two-character search over 1,000 loaded memos: the archive's filter alone, and typed into the page until
//   its list shows the matches.
#include "bench_support.h"
#include "fake_sales_records_backend.h"
#include "memo_list_rows.h"
#include "test_env.h"

#include "common/sqlite_db.h"
#include "db/final_memo_db.h"
#include "sales_records/memo_archive.h"
#include "sales_records/memo_archive_rules.h"
#include "views/sales_records/all_saved_memo_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdio>

namespace {

constexpr int kLocal = 25000;
constexpr int kServer = 25000;
const QString kOwner = QStringLiteral("bench-owner");

using bench::median;
using bench::msSince;
using bench::spinUntil;

void seedLocal()
{
    // Two memos an hour, going back from now; the server's memos fall between them.
    bench::seedLocalMemos(
        kOwner, kLocal, [](int i) { return QStringLiteral("OWNER-%1").arg(i * 2, 5, 10, QLatin1Char('0')); },
        [](int i, FinalMemo& m) {
            m.items = { QVariantMap { { "name", "Napa" },
                                      { "qty", 2 },
                                      { "up", 1.2 },
                                      { "tp", 2.4 },
                                      { "bby", 1.9 },
                                      { "bmp", 2.4 },
                                      { "csp", 2.4 } },
                        QVariantMap { { "name", "Seclo" },
                                      { "qty", 1 },
                                      { "up", 6.0 },
                                      { "tp", 6.0 },
                                      { "bby", 5.1 },
                                      { "bmp", 6.0 },
                                      { "csp", 6.0 } } };
            m.memoDate = QDate::currentDate().addDays(-(i * 2) / 48).toString(QStringLiteral("yyyy-MM-dd"));
        });
}

} // namespace

int main(int argc, char** argv)
{
    bench::Application app(argc, argv);
    TestEnv env;
    seedLocal();
    const auto backend = bench::serverMemos(
        kOwner, kServer, [](int i) { return i * 2 + 1; }, true);
    constexpr int kRuns = 5;

    QList<double> readAll;
    for (int r = 0; r < kRuns; ++r) {
        QElapsedTimer t;
        t.start();
        const auto rows = FinalMemoDB::getAllFinalMemos(kOwner);
        readAll << msSince(t);
        if (rows.size() != kLocal)
            return 1;
    }

    // The master list's parts, as the archive makes them: the local records' ids and dates, then the join with the
    // server's headers and the memo order.
    QList<double> readLight;
    QList<double> join;
    for (int r = 0; r < kRuns; ++r) {
        QElapsedTimer t;
        t.start();
        const auto local = FinalMemoDB::memoDates(FinalMemoDB::database(), kOwner);
        readLight << msSince(t);
        t.restart();
        const auto master = MemoArchiveRules::buildCompactMasterList(local, backend->headers.toArray(), kOwner);
        join << msSince(t);
        if (master.memos.size() != size_t(kLocal + kServer))
            return 3;
    }

    // Each run opens the page anew; its first page downloads the server memos it reaches, so each run starts
    // from a store without them.
    QList<double> open;
    QList<double> openPause;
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
            return rows.size() == 10 && rows.last().list->isVisible();
        });
        open << msSince(t);
        openPause << pauses.longest();
        if (!shown)
            return 2;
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

    std::printf("memo archive: %d local memos, %d server-only headers\n", kLocal, kServer);
    std::printf("  open page -> first 10 memos on screen: %8.1f ms (median of %d)\n", median(open), kRuns);
    std::printf("    longest pause of the window meanwhile: %8.1f ms (worst %.1f)\n", median(openPause),
                bench::worst(openPause));
    std::printf("    of which the archive load alone:      %8.1f ms\n", median(loadOnly));
    std::printf("    baseline: read the %d local records: %8.1f ms (bare SQLite, every column)\n", kLocal,
                median(readAll));
    std::printf("    local ids and dates read:              %8.1f ms\n", median(readLight));
    std::printf("    master list of %d (join, order):    %8.1f ms\n", kLocal + kServer, median(join));
    std::printf("  \"Load More\" at 990 memos listed -> 1,000: %8.1f ms, longest pause %.1f ms\n", moreMs, morePause);
    std::printf("  2-character search over 1,000 loaded memos (%d matches):\n", matches);
    std::printf("    archive filter alone:                 %8.2f ms\n", median(filter));
    std::printf("    typed into the page until listed:     %8.1f ms\n", median(typed));
    FinalMemoDB::close();
    return 0;
}
