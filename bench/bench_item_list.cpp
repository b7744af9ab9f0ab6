// The item list over a shop of 20,000 items on the local backend:
// - the first page (ten newest rows, ordered by updated_at then item_id) against a bare ten-row read without order;
// - a three-character prefix search's first page against the same bare read;
// - a PagedRead of every item of the account in ranges of 1000 (the server's row cap), with rows per second;
// - the page itself: from creating AllItemsView to its first page shown.
#include "backend/paged_read.h"
#include "backend/supabase_client.h"
#include "bench_support.h"
#include "items/item_pages.h"
#include "local_backend/local_store.h"
#include "platform/clock.h"
#include "views/items/all_items_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int kItems = 20000;

using bench::median;
using bench::timeRuns;

void printFigure(const char* what, const QList<double>& ms, const char* baselineName, double baseline)
{
    bench::printAgainst(what, ms, baselineName, baseline, 44, 22);
}

// Search keys spread over three-letter starts: "abc" selects one item in 26 * 26 * 26 / kItems.
QString searchKey(int i)
{
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    return QString(letters.at(i % 26)) + letters.at((i / 26) % 26) + letters.at((i / 676) % 26)
        + QStringLiteral("item%1").arg(i);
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
    {
        QElapsedTimer t;
        t.start();
        localbackend::LocalStore::Transaction tx(server.store());
        for (int i = 0; i < kItems; ++i) {
            const QString key = searchKey(i);
            server.store().insertRow(
                "all_client_data",
                { { "owner_uid", shop.uid },
                  { "item_id", key },
                  { "htl", i % 500 },
                  { "jfx", "" },
                  { "data", QJsonObject { { "isr", key }, { "ans", key }, { "dpr", 10 + i % 90 }, { "sfx", 8 } } } });
        }
        tx.commit();
        std::printf("seeded %d items in %.0f ms\n", kItems, t.nsecsElapsed() / 1e6);
    }
    backend::SupabaseClient& client = local.signIn();

    const int runs = 30;
    const auto bare = timeRuns(runs, [&] {
        QCoro::waitFor(client.from("all_client_data")
                           .select(ItemPages::columns())
                           .eq("owner_uid", shop.uid)
                           .limit(ItemPages::kPageSize)
                           .execute());
    });
    const double baseline = median(bare);
    qsizetype rows = 0;
    const auto firstPage
        = timeRuns(runs, [&] { rows = QCoro::waitFor(ItemPages::read(client, shop.uid, {}, 0)).size(); });
    printFigure("first page (10 newest)", firstPage, "bare 10-row read", baseline);
    const auto lastPage
        = timeRuns(runs, [&] { QCoro::waitFor(ItemPages::read(client, shop.uid, {}, kItems - ItemPages::kPageSize)); });
    printFigure("page at offset 19,990", lastPage, "bare 10-row read", baseline);
    const auto search
        = timeRuns(runs, [&] { rows = QCoro::waitFor(ItemPages::read(client, shop.uid, "abc", 0)).size(); });
    printFigure("3-character search \"abc\"", search, "bare 10-row read", baseline);
    std::printf("  (search answered %lld rows)\n", static_cast<long long>(rows));

    qsizetype all = 0;
    const auto paged = timeRuns(5, [&] {
        all = QCoro::waitFor(PagedRead::all(client.from("all_client_data")
                                                .select(ItemPages::columns())
                                                .eq("owner_uid", shop.uid)
                                                .order("item_id")))
                  .size();
    });
    printFigure("PagedRead of every item", paged, "first page", median(firstPage));
    std::printf("  (%lld rows, %.0f rows/s)\n", static_cast<long long>(all), all / (median(paged) / 1000.0));

    const auto view = timeRuns(10, [&] {
        AllItemsView page(&client, Clock::real());
        page.resize(1000, 800);
        page.show();
        if (!QTest::qWaitFor([&] { return !page.isLoading(); }, 10000))
            std::printf("the page did not load within 10 s\n");
    });
    printFigure("item list page to its first page shown", view, "first page", median(firstPage));
    return 0;
}
