// Short Date Products at a shop of 100,000 items, against the local backend's executable in a process of its own
// (reads capped at 1000 rows, as the hosted service caps them). A handful of items expire this month, a few dozen in
// each of the next ones, the rest one to three years ahead.
// - baseline: the whole-account read decoded on the window's thread and selected afterwards (the road the page took
//   before), with the window's longest pause meanwhile;
// - the page: from creating ShortExpiryView to its cards shown (this month), with the window's longest pause, and
//   from choosing the 10-day window to its cards;
// - the memory of this process (the page's side, which seeded the shop first) before the page and after it
//   closed, and the server process's.
// Fails loudly when the server refuses a read.
#include "backend/paged_read.h"
#include "backend/supabase_client.h"
#include "bench_support.h"
#include "items/short_expiry_list.h"
#include "local_backend/local_store.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "views/items/short_expiry_view.h"
#include "views/widgets/item_card.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <qcorotask.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>

namespace {

using bench::median;
using bench::worst;

/// The expiry of item i: seven this month, 25 in each of the six months after, the rest one to three years out.
QString expiryOf(int i, const QDate& today)
{
    const QDate first(today.year(), today.month(), 1);
    if (i < 7)
        return first.addDays(i * 3 % first.daysInMonth()).toString("yyyy-MM-dd");
    if (i < 7 + 6 * 25) {
        const QDate month = first.addMonths(1 + (i - 7) / 25);
        return i % 5 == 0 ? month.toString("yyyy-MM") : month.addDays(i % 28).toString("yyyy-MM-dd");
    }
    return first.addMonths(12).addDays(i % 730).toString("yyyy-MM-dd");
}

struct Opening
{
    double shownMs = 0;
    double pauseMs = 0;
    int cards = 0;
};

/// Opens the page until its list is shown, counting the window's longest pause meanwhile.
Opening openPage(backend::SupabaseClient& client)
{
    Opening out;
    bench::PauseMeter pauses;
    QEventLoop loop;
    QTimer::singleShot(60000, &loop, [&loop] {
        std::printf("the page did not load within 60 s\n");
        std::exit(1);
    });
    QElapsedTimer t;
    pauses.start();
    t.start();
    auto* page = new ShortExpiryView(&client, Clock::real());
    QObject::connect(page, &ShortExpiryView::listSettled, &loop, &QEventLoop::quit);
    page->resize(1000, 800);
    page->show();
    if (page->isLoading())
        loop.exec();
    page->repaint();
    out.shownMs = bench::msSince(t);
    out.pauseMs = pauses.longest();
    out.cards = int(page->findChildren<ItemCard*>().size());
    if (out.cards == 0) {
        std::printf("the page showed no cards\n");
        std::exit(1);
    }
    delete page;
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    bench::Application app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption itemsOpt("items", "Items of the shop.", "N", "100000");
    const QCommandLineOption runsOpt("runs", "Openings of the page.", "N", "5");
    parser.addOptions({ itemsOpt, runsOpt });
    parser.process(app);
    const int items = std::max(1, parser.value(itemsOpt).toInt());
    const int runs = std::max(1, parser.value(runsOpt).toInt());

    TestEnv env;
    const QDate today = Clock::real().now().date();
    const QString dataDir = env.path() + "/shop";
    const localbackend::DemoShop shop
        = bench::seedShopFolder(dataDir, [&](localbackend::LocalStore& store, const QString& owner) {
              for (int i = 0; i < items; ++i) {
                  QJsonObject data = bench::benchItem(i);
                  data.insert("cdt", expiryOf(i, today));
                  data.insert("bbg", "Square Pharmaceuticals PLC");
                  data.insert("bgn", "Paracetamol");
                  store.insertRow("all_client_data",
                                  { { "owner_uid", owner },
                                    { "item_id", bench::benchItemId(i) },
                                    { "htl", i % 500 },
                                    { "jfx", "" },
                                    { "data", data } });
              }
          });
    if (shop.uid.isEmpty())
        return 1;
    bench::ServerProcess server;
    if (!server.start(QStringLiteral(LOCAL_BACKEND_EXE), dataDir, shop))
        return 1;
    backend::SupabaseClient& client = *server.client();
    std::printf("server out of process; %d items beside the demo shop's own\n", items);

    const double rssStart = bench::rssMbOf();
    QList<double> shown;
    QList<double> pause;
    int cards = 0;
    for (int r = 0; r < runs; ++r) {
        const Opening o = openPage(client);
        shown << o.shownMs;
        pause << o.pauseMs;
        cards = o.cards;
    }
    QTest::qWait(500); // the memory handed back on a worker thread
    const double rssAfterPage = bench::rssMbOf();
    QList<double> dayWindow;
    {
        ShortExpiryView page(&client, Clock::real());
        page.resize(1000, 800);
        page.show();
        const auto settle = [&page](const std::function<void()>& start) {
            QEventLoop loop;
            QObject::connect(&page, &ShortExpiryView::listSettled, &loop, &QEventLoop::quit);
            start();
            if (page.isLoading())
                loop.exec();
        };
        settle([] {});
        settle([&] { page.chooseType(ShortExpiryList::WindowType::Day); });
        dayWindow = bench::timeRuns(runs, [&] { settle([&] { page.chooseWindow(10); }); });
    }

    // The road the page took before: the whole account decoded on the window's thread, then selected.
    QList<double> beforeShown;
    QList<double> beforePause;
    qsizetype beforeKept = 0;
    for (int r = 0; r < runs; ++r) {
        bench::PauseMeter pauses;
        QElapsedTimer t;
        pauses.start();
        t.start();
        try {
            const QJsonArray rows = QCoro::waitFor(PagedRead::all(ShortExpiryList::query(client, shop.uid)));
            beforeKept = ShortExpiryList::select(rows, ShortExpiryList::WindowType::Month, 1, today).size();
        } catch (const std::exception& e) {
            std::printf("the server refused the read: %s\n", e.what());
            return 1;
        }
        beforeShown << bench::msSince(t);
        beforePause << pauses.longest();
    }
    const double rssAfterBefore = bench::rssMbOf();

    std::printf("before (whole account decoded on the window's thread, %lld kept): median %.0f ms, worst %.0f ms;"
                " longest pause median %.0f ms\n",
                qint64(beforeKept), median(beforeShown), worst(beforeShown), median(beforePause));
    std::printf("page open to its %d cards, this month:  median %.0f ms, worst %.0f ms (%.1f x before; goal 200 ms)\n",
                cards, median(shown), worst(shown), median(shown) / std::max(1e-9, median(beforeShown)));
    std::printf(
        "    longest pause of the window meanwhile: median %.0f ms, worst %.0f ms (before %.0f ms; goal 50 ms)\n",
        median(pause), worst(pause), median(beforePause));
    std::printf("10-day window chosen to its cards:       median %.0f ms, worst %.0f ms\n", median(dayWindow),
                worst(dayWindow));
    // The shop was seeded in this process before the page ran, so its memory at start holds what the seeding left;
    // what the page takes is its growth from there. The server's is its own process's.
    std::printf("this process (the page's program side; it seeded the shop first): %.1f MB at start, %.1f MB after %d"
                " openings of the page (it closed; %+.1f MB), %.1f MB after the old road's reads (goal: the page adds"
                " under 100 MB)\n",
                rssStart, rssAfterPage, runs, rssAfterPage - rssStart, rssAfterBefore);
    std::printf("server process: %.1f MB resident\n", server.rssMb());
    return 0;
}
