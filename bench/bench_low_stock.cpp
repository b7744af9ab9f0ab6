// The low-stock list over a shop of 100,000 items of which 3,000 are at or below their alert level, on the local
// backend executable in a process of its own:
// - get_low_stock_items: the first page of ten and a page at offset 2,000, for all suppliers and for one;
// - get_company_list: every supplier's count of low items;
// - against a bare ten-row read of the same table without any filter or order, as the floor of one request;
// - the page itself: from creating LowStockListView to its first page shown.
#include "backend/supabase_client.h"
#include "bench_support.h"
#include "local_backend/local_store.h"
#include "platform/clock.h"
#include "views/items/low_stock_list_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <qcorotask.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kItems = 100000;
constexpr int kLow = 3000;
constexpr int kSuppliers = 40;

using bench::median;
using bench::timeRuns;

// Every figure beside the bare ten-row read.
void printFigure(const char* what, const QList<double>& ms, double baseline)
{
    bench::printAgainst(what, ms, "bare 10-row read", baseline, 46, 0);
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
        server.store().deleteRows("all_client_data", { { "owner_uid", shop.uid } });
        for (int i = 0; i < kItems; ++i) {
            // Every item's alert level is 50; the first kLow items (spread over the id order) hold less.
            const bool low = i % (kItems / kLow) == 0 && i / (kItems / kLow) < kLow;
            const QString id = QStringLiteral("item%1").arg(i, 5, 10, QLatin1Char('0'));
            server.store().insertRow(
                "all_client_data",
                { { "owner_uid", shop.uid },
                  { "item_id", id },
                  { "htl", low ? i % 50 : 60 + i % 400 },
                  { "jfx", "" },
                  { "data",
                    QJsonObject { { "isr", id },
                                  { "ans", id },
                                  { "hal", 50 },
                                  { "bbg", QStringLiteral("Supplier %1").arg((i / (kItems / kLow)) % kSuppliers) },
                                  { "dpr", 10 + i % 90 },
                                  { "sfx", 8 } } } });
        }
        tx.commit();
        std::printf("seeded %d items (%d low, %d suppliers) in %.0f ms\n", kItems, kLow, kSuppliers,
                    t.nsecsElapsed() / 1e6);
    }
    backend::SupabaseClient& client = local.signIn();

    const int runs = 30;
    const double baseline = median(timeRuns(runs, [&] {
        QCoro::waitFor(client.from("all_client_data").select("item_id, htl, jfx, data").limit(10).execute());
    }));
    qsizetype rows = 0;
    const auto page = [&](const QString& company, int offset) {
        rows = QCoro::waitFor(client.rpc("get_low_stock_items",
                                         { { "p_owner_uid", shop.uid },
                                           { "p_search", company },
                                           { "p_offset", offset },
                                           { "p_limit", 10 } }))
                   .toArray()
                   .size();
    };
    printFigure("first page, all suppliers", timeRuns(runs, [&] { page(QString(), 0); }), baseline);
    printFigure("page at offset 2,000, all suppliers", timeRuns(runs, [&] { page(QString(), 2000); }), baseline);
    std::printf("  (answered %lld rows)\n", static_cast<long long>(rows));
    printFigure("first page, one supplier", timeRuns(runs, [&] { page(QStringLiteral("Supplier 7"), 0); }), baseline);
    qsizetype suppliers = 0;
    printFigure(
        "get_company_list",
        timeRuns(
            runs,
            [&] {
                suppliers
                    = QCoro::waitFor(client.rpc("get_company_list", { { "p_owner_uid", shop.uid } })).toArray().size();
            }),
        baseline);
    std::printf("  (answered %lld suppliers)\n", static_cast<long long>(suppliers));

    std::printf("low-stock page: goal < 200 ms; as filed 312-382 ms quiet, 409-607 ms loaded\n");
    printFigure("low-stock page to its first page shown",
                timeRuns(10,
                         [&] {
                             LowStockListView view(&client, Clock::real());
                             view.resize(1000, 800);
                             view.show();
                             if (!QTest::qWaitFor([&] { return !view.isLoading(); }, 10000)) {
                                 std::fprintf(stderr, "the page did not load within 10 s\n");
                                 std::exit(2);
                             }
                         }),
                baseline);
    return 0;
}
