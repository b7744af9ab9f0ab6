// The short-expiry list over a shop of 20,000 items on the local backend (rows capped at 1000 a read):
// - the whole-account read in ranges of 1000 (PagedRead), against one capped read of the same columns;
// - the window's selection in the page (filter and sort of every row) for a month and a day window;
// - the page itself: from creating ShortExpiryView to its cards shown (this month), and from choosing the 10-day
//   window to its cards.
#include "backend/paged_read.h"
#include "backend/supabase_client.h"
#include "bench_support.h"
#include "items/short_expiry_list.h"
#include "local_backend/local_store.h"
#include "platform/clock.h"
#include "views/items/short_expiry_view.h"
#include "views/widgets/item_card.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <qcorotask.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int kItems = 20000;

using bench::median;
using bench::timeRuns;

void printFigure(const char* what, const QList<double>& ms, const char* baselineName, double baseline)
{
    bench::printAgainst(what, ms, baselineName, baseline, 44, 22);
}

} // namespace

int main(int argc, char** argv)
{
    bench::Application app(argc, argv);
    bench::LocalShop local;
    if (!local.start())
        return 1;
    localbackend::LocalBackend& server = local.server();
    const localbackend::DemoShop& shop = local.shop();
    const QDate today = Clock::real().now().date();
    {
        QElapsedTimer t;
        t.start();
        localbackend::LocalStore::Transaction tx(server.store());
        // Expiries spread over the next three years: about 550 in one month, about 18 on one day.
        for (int i = 0; i < kItems; ++i) {
            const QString id = QStringLiteral("item%1").arg(i, 5, 10, QChar('0'));
            const QString cdt = i % 7 == 0 ? today.addDays(i % 1095).toString("yyyy-MM")
                                           : today.addDays(i % 1095).toString("yyyy-MM-dd");
            server.store().insertRow("all_client_data",
                                     { { "owner_uid", shop.uid },
                                       { "item_id", id },
                                       { "htl", i % 500 },
                                       { "jfx", "" },
                                       { "data",
                                         QJsonObject { { "isr", id },
                                                       { "ans", id },
                                                       { "dpr", 10 + i % 90 },
                                                       { "sfx", 8 },
                                                       { "hal", 50 },
                                                       { "cdt", cdt } } } });
        }
        tx.commit();
        std::printf("seeded %d items in %.0f ms\n", kItems, t.nsecsElapsed() / 1e6);
    }
    backend::SupabaseClient& client = local.signIn();

    const auto capped = timeRuns(10, [&] {
        QCoro::waitFor(
            client.from("all_client_data").select(ShortExpiryList::columns()).eq("owner_uid", shop.uid).execute());
    });
    const double baseline = median(capped);
    QJsonArray rows;
    const auto paged
        = timeRuns(5, [&] { rows = QCoro::waitFor(PagedRead::all(ShortExpiryList::query(client, shop.uid))); });
    printFigure("paged read of every item", paged, "one capped read", baseline);
    std::printf("  (%lld rows, %.0f rows/s)\n", static_cast<long long>(rows.size()),
                rows.size() / (median(paged) / 1000.0));

    qsizetype kept = 0;
    const auto monthSelect = timeRuns(
        10, [&] { kept = ShortExpiryList::select(rows, ShortExpiryList::WindowType::Month, 1, today).size(); });
    printFigure("select this month's window", monthSelect, "paged read", median(paged));
    std::printf("  (%lld kept)\n", static_cast<long long>(kept));
    const auto daySelect = timeRuns(
        10, [&] { kept = ShortExpiryList::select(rows, ShortExpiryList::WindowType::Day, 10, today).size(); });
    printFigure("select the 10-day window", daySelect, "paged read", median(paged));
    std::printf("  (%lld kept)\n", static_cast<long long>(kept));

    // Waits in an event loop that ends with the page's own signal, so the figure holds no polling delay.
    const auto settle = [](ShortExpiryView& page, const std::function<void()>& start) {
        QEventLoop loop;
        QObject::connect(&page, &ShortExpiryView::listSettled, &loop, &QEventLoop::quit);
        QTimer::singleShot(30000, &loop, [&loop] {
            std::printf("the page did not load within 30 s\n");
            loop.quit();
        });
        start();
        if (page.isLoading())
            loop.exec();
    };
    int cards = 0;
    const auto pageOpen = timeRuns(5, [&] {
        QEventLoop loop;
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        auto* page = new ShortExpiryView(&client, Clock::real());
        QObject::connect(page, &ShortExpiryView::listSettled, &loop, &QEventLoop::quit);
        page->resize(1000, 800);
        page->show();
        if (page->isLoading())
            loop.exec();
        cards = int(page->findChildren<ItemCard*>().size());
        delete page;
    });
    printFigure("page open to cards, this month", pageOpen, "paged read", median(paged));
    std::printf("  (%d cards)\n", cards);
    ShortExpiryView page(&client, Clock::real());
    page.resize(1000, 800);
    page.show();
    settle(page, [] {});
    settle(page, [&] { page.chooseType(ShortExpiryList::WindowType::Day); });
    const auto dayWindow = timeRuns(5, [&] { settle(page, [&] { page.chooseWindow(10); }); });
    cards = int(page.findChildren<ItemCard*>().size());
    printFigure("10-day window chosen to its cards", dayWindow, "paged read", median(paged));
    std::printf("  (%d cards)\n", cards);
    return 0;
}
