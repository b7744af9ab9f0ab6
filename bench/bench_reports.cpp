// The report pages against the local backend (row cap 1,000 a read), for an account with 20,000 `lfst_item_sell`
// rows (4,000 items over five years) and three years of daily counter rows of every kind: "Total & Monthly Sales"
// and "Daily Records" from opening to shown, and one record dialog from opening to its figures, each beside a single
// counter-row request as the baseline. Widgets run offscreen.
#include "bench_figures.h"
#include "client_backend_fixture.h"
#include "dashboard/dashboard_figures.h"
#include "dashboard/dashboard_loader.h"
#include "local_backend/local_store.h"
#include "views/dashboards/dashboard_detail_view.h"
#include "views/sales_records/item_based_total_sales_view.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

constexpr int kRuns = 10;

QJsonObject counterRow(const QString& owner, const QString& chart, const QString& key, int seed)
{
    QJsonObject row { { "owner_uid", owner }, { "chart", chart }, { "record_date", key } };
    int i = 0;
    for (const char* column : { "cnta", "cntb", "cntc", "cntd", "cnte", "cntf", "cntg", "cnth" })
        row.insert(column, double((seed * 31 + ++i * 7) % 997) + 0.25 * i);
    return row;
}

/// Runs the event loop until `done`, without the sleeps of QTest::qWaitFor that would count in the figures.
void waitUntil(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        if (t.elapsed() > 60000)
            qFatal("the page did not load");
    }
}

template <typename Page> void waitShown(Page& page)
{
    waitUntil([&] { return !page.isLoading(); });
    page.repaint();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ClientBackendFixture fx;
    if (!fx.started)
        return 1;
    SupabaseClient* client = fx.signInDemoShop();
    const QString owner = fx.demoShop.uid;
    const QDate today = QDate::currentDate();
    {
        localbackend::LocalStore& store = fx.server->store();
        localbackend::LocalStore::Transaction tx(store);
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
        store.deleteRows("daily_other_record", { { "owner_uid", owner } });
        for (int d = 0; d < 3 * 365; ++d) {
            for (const QString& chart : DashboardFigures::cardCharts())
                store.insertRow("daily_other_record",
                                counterRow(owner, chart, DashboardFigures::dayKey(today.addDays(-d)), d));
        }
        tx.commit();
    }
    std::printf("lfst_item_sell rows: 20000 (4000 items); daily counter rows: %d (%d days)\n",
                3 * 365 * int(DashboardFigures::cardCharts().size()), 3 * 365);

    auto backend = std::make_shared<SupabaseDashboardBackend>(client);
    const QString dayKey = DashboardFigures::dayKey(today.addDays(-100));
    awaitOk(backend->counterRow("daily_other_record", "charta", dayKey, owner)); // warm up

    const QList<double> single
        = bench::timeRuns(kRuns, [&] { awaitOk(backend->counterRow("daily_other_record", "charta", dayKey, owner)); });
    qsizetype items = 0;
    const QList<double> totals = bench::timeRuns(kRuns, [&] {
        ItemBasedTotalSalesView page(backend);
        page.resize(1000, 800);
        page.show();
        waitShown(page);
        items = page.totals().size();
    });
    qsizetype days = 0;
    const QList<double> daily = bench::timeRuns(kRuns, [&] {
        DashboardDetailView page("all_days", backend);
        page.resize(1000, 800);
        page.show();
        waitShown(page);
        days = page.keys().size();
    });
    DashboardDetailView page("all_days", backend);
    page.resize(1000, 800);
    page.show();
    waitShown(page);
    const QList<double> dialog = bench::timeRuns(kRuns, [&] {
        page.showSelectedDashboardDetail(dayKey);
        waitUntil([&] { return !page.isDialogLoading(); });
        if (!page.selectedCard())
            qFatal("the record did not load");
        page.recordDialog()->repaint();
        page.closeRecordDialog();
    });

    const QList<double> itemRead = bench::timeRuns(3, [&] { awaitOk(backend->itemTotalRows(owner)); });
    const QList<double> dayRead
        = bench::timeRuns(3, [&] { awaitOk(backend->recordListRows("daily_other_record", owner)); });
    const QList<double> card = bench::timeRuns(
        kRuns, [&] { awaitOk(DashboardLoader::loadCard(backend, dayKey, "daily_other_record", owner)); });
    std::printf("reads alone: item rows median %.1f ms, day rows median %.1f ms, seven rows %.1f ms\n",
                bench::median(itemRead), bench::median(dayRead), bench::median(card));
    const double base = std::max(bench::median(single), 1e-9);
    std::printf("one counter-row request (baseline): median %.2f ms, worst %.2f ms\n", bench::median(single),
                bench::worst(single));
    std::printf("Total & Monthly Sales, opening to shown (%lld items from 20000 rows): median %.1f ms, worst %.1f ms "
                "(%.0f x the baseline)\n",
                qint64(items), bench::median(totals), bench::worst(totals), bench::median(totals) / base);
    std::printf("Daily Records, opening to shown (%lld days): median %.1f ms, worst %.1f ms (%.0f x the baseline)\n",
                qint64(days), bench::median(daily), bench::worst(daily), bench::median(daily) / base);
    std::printf("one record dialog (7 row reads): median %.1f ms, worst %.1f ms (%.1f x the baseline)\n",
                bench::median(dialog), bench::worst(dialog), bench::median(dialog) / base);
    return 0;
}
