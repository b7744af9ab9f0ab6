// The report pages as a shop runs them: the local backend's executable in a process of its own (row cap 1,000 a
// read), for an account with 20,000 `lfst_item_sell` rows (4,000 items over five years) and three years of daily
// counter rows of every kind. Figures: "Total & Monthly Sales" and "Daily Records" from opening to shown, with the
// longest pause of the window meanwhile, and one record dialog from opening to its figures; beside them the reads
// alone and a single counter-row request as the baseline. Widgets run offscreen.
//
//   bench_reports [--runs N]
#include "backend/supabase_client.h"
#include "bench_support.h"
#include "client_backend_fixture.h"
#include "dashboard/dashboard_figures.h"
#include "dashboard/dashboard_loader.h"
#include "local_backend/local_store.h"
#include "test_env.h"
#include "views/dashboards/dashboard_detail_view.h"
#include "views/sales_records/item_based_total_sales_view.h"

#include <QCommandLineParser>
#include <QElapsedTimer>

#include <cstdio>

namespace {

using bench::median;
using bench::worst;

// Fills the shop's store before the server starts. 4,000 items times five years gives the 20,000
// `lfst_item_sell` rows; each row is keyed by its year as text (this year minus 0 to 4) and uses
// ids and names padded to four digits, such as "item-0042", so text order matches number order. It
// then gives each of the 3 × 365 = 1,095 days one counter row per card chart.
void seedReports(localbackend::LocalStore& store, const QString& owner, const QDate& today)
{
    for (int item = 0; item < 4000; ++item) {
        for (int year = 0; year < 5; ++year)
            store.insertRow("lfst_item_sell",
                            { { "owner_uid", owner },
                              { "sell_lfst", QString::number(today.year() - year) },
                              { "item_id", QString("item-%1").arg(item, 4, 10, QChar('0')) },
                              { "ans", QString("Item %1").arg(item, 4, 10, QChar('0')) },
                              { "qty", 1 + (item + year) % 7 },
                              { "bby", 2.5 * (1 + year) },
                              { "bmp", 3.25 * (1 + year) },
                              { "csp", 3 * (1 + year) } });
    }
    // Removes this owner's existing counter rows first, so the table holds only the days seeded
    // below and matches the count printed by main.
    store.deleteRows("daily_other_record", { { "owner_uid", owner } });
    for (int d = 0; d < 3 * 365; ++d) {
        // One row per chart per day; the day is keyed by dayKey of the date d days back, and d
        // itself is also handed to counterRow.
        for (const QString& chart : DashboardFigures::cardCharts())
            store.insertRow("daily_other_record",
                            bench::counterRow(owner, chart, DashboardFigures::dayKey(today.addDays(-d)), d));
    }
}

/// A page opened in a window as the navigation opens it, until its list is on screen.
struct PageFigures
{
    // Milliseconds from creating the page to its repaint after loading, one entry per run.
    QList<double> shown;
    // The longest pause the PauseMeter saw in each run, in milliseconds.
    QList<double> pauses;
    // The row count of the last run's page, used only in the printed results.
    qsizetype rows = 0;
};

// Each run first shows a fresh window and waits until it is visible, so the window's own setup
// stays out of the figures; only then do the meter and timer start and make build the page with
// that window as parent. Page must offer isLoading() and rows(). If spinUntil gives up, the
// process ends through qFatal.
template <typename Page, typename Make> PageFigures openPage(int runs, const Make& make)
{
    PageFigures f;
    for (int r = 0; r < runs; ++r) {
        QWidget window;
        window.resize(1000, 800);
        window.show();
        bench::spinUntil([&] { return window.isVisible(); });
        bench::PauseMeter meter;
        meter.start();
        QElapsedTimer t;
        t.start();
        Page* page = make(&window);
        page->resize(window.size());
        page->show();
        if (!bench::spinUntil([&] { return !page->isLoading(); }))
            qFatal("the page did not load");
        // repaint draws at once rather than queuing an update, so the time includes painting the
        // loaded list.
        page->repaint();
        f.shown << bench::msSince(t);
        f.pauses << meter.longest();
        f.rows = page->rows();
    }
    return f;
}

// Both wrappers inherit their view's constructors unchanged and add only rows(), the count
// openPage records: sales totals here, day keys in DaysPage.
struct TotalsPage : ItemBasedTotalSalesView
{
    using ItemBasedTotalSalesView::ItemBasedTotalSalesView;
    qsizetype rows() const { return totals().size(); }
};

struct DaysPage : DashboardDetailView
{
    using DashboardDetailView::DashboardDetailView;
    qsizetype rows() const { return keys().size(); }
};

} // namespace

// The order matters: the folder is seeded, the server is started on it, one warm-up request runs,
// and only then is anything timed.
int main(int argc, char** argv)
{
    bench::Application app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption runsOpt("runs", "Openings of each page.", "N", "10");
    parser.addOption(runsOpt);
    parser.process(app);
    // A non-numeric value makes toInt return 0, which max raises to 1 run; with no option the
    // default "10" applies.
    const int runs = std::max(1, parser.value(runsOpt).toInt());

    TestEnv env;
    const QDate today = QDate::currentDate();
    const QString dataDir = env.path() + "/shop";
    const localbackend::DemoShop shop = bench::seedShopFolder(
        dataDir, [&](localbackend::LocalStore& store, const QString& owner) { seedReports(store, owner, today); });
    // An empty uid means the shop folder could not be seeded, so nothing is timed.
    if (shop.uid.isEmpty())
        return 1;
    bench::ServerProcess server;
    if (!server.start(QStringLiteral(LOCAL_BACKEND_EXE), dataDir, shop))
        return 1;
    const QString owner = shop.uid;
    std::printf("server out of process; lfst_item_sell rows: 20000 (4000 items); daily counter rows: %d (%d days)\n",
                3 * 365 * int(DashboardFigures::cardCharts().size()), 3 * 365);

    auto backend = std::make_shared<SupabaseDashboardBackend>(server.client());
    const QString dayKey = DashboardFigures::dayKey(today.addDays(-100));
    // One untimed request first, so connection setup does not inflate the baseline.
    awaitOk(backend->counterRow("daily_other_record", "charta", dayKey, owner)); // warm up

    const QList<double> single
        = bench::timeRuns(runs, [&] { awaitOk(backend->counterRow("daily_other_record", "charta", dayKey, owner)); });
    const PageFigures totals
        = openPage<TotalsPage>(runs, [&](QWidget* window) { return new TotalsPage(backend, window); });
    const PageFigures daily
        = openPage<DaysPage>(runs, [&](QWidget* window) { return new DaysPage("all_days", backend, window); });

    // The dialog figures reuse one page loaded once. Each run opens the record for the day 100
    // days back, waits for its loading to end, requires a selected card, repaints the dialog, and
    // closes it before the next run.
    DashboardDetailView page("all_days", backend);
    page.resize(1000, 800);
    page.show();
    bench::spinUntil([&] { return !page.isLoading(); });
    const QList<double> dialog = bench::timeRuns(runs, [&] {
        page.showSelectedDashboardDetail(dayKey);
        bench::spinUntil([&] { return !page.isDialogLoading(); });
        if (!page.selectedCard())
            qFatal("the record did not load");
        page.recordDialog()->repaint();
        page.closeRecordDialog();
    });

    // The whole-table reads run three times whatever --runs says.
    const QList<double> itemRead = bench::timeRuns(3, [&] { awaitOk(backend->itemTotalRows(owner)); });
    const QList<double> dayRead
        = bench::timeRuns(3, [&] { awaitOk(backend->recordListRows("daily_other_record", owner)); });
    const QList<double> card = bench::timeRuns(
        runs, [&] { awaitOk(DashboardLoader::loadCard(backend, dayKey, "daily_other_record", owner)); });
    std::printf("reads alone: item rows median %.1f ms, day rows median %.1f ms, seven rows %.1f ms\n",
                median(itemRead), median(dayRead), median(card));
    // The baseline is floored at 1e-9 ms, so the ratios below never divide by zero.
    const double base = std::max(median(single), 1e-9);
    std::printf("one counter-row request (baseline): median %.2f ms, worst %.2f ms\n", median(single), worst(single));
    std::printf("Total & Monthly Sales, opening to shown (%lld items from 20000 rows): median %.1f ms, worst %.1f ms "
                "(%.0f x the baseline; goal 200 ms)\n",
                qint64(totals.rows), median(totals.shown), worst(totals.shown), median(totals.shown) / base);
    std::printf("    longest pause of the window meanwhile: median %.1f ms, worst %.1f ms (goal 50 ms)\n",
                median(totals.pauses), worst(totals.pauses));
    std::printf("Daily Records, opening to shown (%lld days): median %.1f ms, worst %.1f ms (%.0f x the baseline; goal "
                "200 ms)\n",
                qint64(daily.rows), median(daily.shown), worst(daily.shown), median(daily.shown) / base);
    std::printf("    longest pause of the window meanwhile: median %.1f ms, worst %.1f ms (goal 50 ms)\n",
                median(daily.pauses), worst(daily.pauses));
    std::printf("one record dialog (7 row reads): median %.1f ms, worst %.1f ms (%.1f x the baseline)\n",
                median(dialog), worst(dialog), median(dialog) / base);
    return 0;
}
