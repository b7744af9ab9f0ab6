// The dashboard summary's loads against the local backend's executable in a process of its own, for an account with
// three years of counter rows of every kind (each day, month and year, and all time): the time of one full load (thirty
// requests one after the other) and of a 30-day chart load, each beside a single counter-row request as the baseline;
// then the page itself, from the navigation's click (the page made and shown) to its figures on screen, with the
// longest pause of the window meanwhile, beside the figures' load alone. Stops at the first call the server refuses.
#include "backend/supabase_client.h"
#include "bench_support.h"
#include "client_backend_fixture.h"
#include "dashboard/dashboard_backend.h"
#include "dashboard/dashboard_figures.h"
#include "dashboard/dashboard_loader.h"
#include "local_backend/local_store.h"
#include "platform/clock.h"
#include "views/dashboards/dashboard_view2.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int kRuns = 30;

using bench::median;
using bench::worst;

QList<double> timeRuns(const std::function<void()>& call)
{
    return bench::timeRuns(kRuns, call);
}

} // namespace

int main(int argc, char** argv)
{
    bench::Application app(argc, argv);
    TestEnv env;
    const QString dataDir = env.path() + "/backend";
    const QDate today = QDate::currentDate();
    // Three years of rows of every kind; the demo's own rows for those keys are replaced.
    int written = 0;
    const localbackend::DemoShop shop
        = bench::seedShopFolder(dataDir, [&](localbackend::LocalStore& store, const QString& owner) {
              written = bench::seedCounterDays(store, owner, today, 3 * 365);
          });
    if (shop.uid.isEmpty())
        return 1;
    std::printf("counter rows of the account: %d (%d days, every kind)\n", written, 3 * 365);
    bench::ServerProcess server;
    if (!server.start(QStringLiteral(LOCAL_BACKEND_EXE), dataDir, shop))
        return 1;
    SupabaseClient* client = server.client();
    const QString owner = shop.uid;

    auto backend = std::make_shared<SupabaseDashboardBackend>(client);
    // Warm up the connection and the statements.
    awaitOk(DashboardLoader::loadDashboard(backend, owner, today));

    const QList<double> single = timeRuns(
        [&] { awaitOk(backend->counterRow("daily_other_record", "charta", DashboardFigures::dayKey(today), owner)); });
    const QList<double> full = timeRuns([&] { awaitOk(DashboardLoader::loadDashboard(backend, owner, today)); });
    int bars = 0;
    const QList<double> chart = timeRuns([&] {
        bars = awaitOk(DashboardLoader::loadSalesDays(backend, owner, QDateTime::currentDateTime(), 30)).size();
    });
    std::printf("one counter-row request (baseline): median %.2f ms, worst %.2f ms\n", median(single), worst(single));
    std::printf("full dashboard load (30 requests): median %.2f ms, worst %.2f ms (%.1f x the baseline)\n",
                median(full), worst(full), median(full) / std::max(median(single), 1e-9));
    std::printf("30-day chart load (%d rows): median %.2f ms, worst %.2f ms (%.1f x the baseline)\n", bars,
                median(chart), worst(chart), median(chart) / std::max(median(single), 1e-9));

    // The page: made inside the click, as the navigation makes it, then shown until its figures are on screen.
    constexpr int kPageRuns = 10;
    QList<double> click;
    QList<double> shown;
    QList<double> pauses;
    for (int r = 0; r < kPageRuns; ++r) {
        bench::PauseMeter meter;
        QWidget window;
        window.resize(1000, 800);
        window.show();
        bench::spinUntil([&] { return window.isVisible(); });
        meter.start();
        QElapsedTimer t;
        t.start();
        auto* page = new DashboardView2(std::make_shared<SupabaseDashboardBackend>(client), Clock::real(), &window);
        page->resize(window.size());
        page->show();
        click << bench::msSince(t);
        const bool ok = bench::spinUntil([&] {
            auto* column = page->findChild<QWidget*>(QStringLiteral("periodColumn_total"));
            return !page->isLoading() && column && column->isVisible();
        });
        shown << bench::msSince(t);
        pauses << meter.longest();
        if (!ok)
            return 4;
    }
    std::printf("page: the click (made and shown):  median %.1f ms, worst %.1f ms\n", median(click), worst(click));
    std::printf("page: click -> figures on screen:  median %.1f ms, worst %.1f ms | the figures' load alone %.1f ms\n",
                median(shown), worst(shown), median(full));
    std::printf("page: longest pause of the window: median %.1f ms, worst %.1f ms (goal 50 ms)\n", median(pauses),
                worst(pauses));
    return 0;
}
