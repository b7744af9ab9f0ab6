// The customer dues page over an account of 5,000 customers on the local backend (its reads capped at 1,000 rows,
// as the hosted service caps them):
// - from creating CustomersDueView to its first cards shown (every customer read, ten cards built);
// - one keystroke in the search field to the filtered cards shown.
#include "backend/supabase_client.h"
#include "bench_support.h"
#include "local_backend/local_store.h"
#include "views/money/customers_due_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <qcorotask.h>

#include <cstdio>

namespace {

// The number of customer rows seeded, far more than one capped read returns.
constexpr int kCustomers = 5000;

using bench::printFigure;
using bench::timeRuns;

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
        // One transaction covers all the inserts, with a single commit. Mobiles are "01" followed
        // by a zero-padded 9-digit number, stepping by 7919 (i = 1 gives "01300007919"). Amounts
        // vary by i, for example i = 3 gives 103.75.
        localbackend::LocalStore::Transaction tx(server.store());
        for (int i = 0; i < kCustomers; ++i)
            server.store().insertRow(
                "customer_due",
                { { "uid", shop.uid },
                  { "customer", "person" },
                  { "mobile", QStringLiteral("01%1").arg(300000000 + i * 7919, 9, 10, QChar('0')) },
                  { "name", QStringLiteral("Customer %1").arg(i) },
                  { "amount", 100 + (i % 900) + (i % 4) * 0.25 } });
        tx.commit();
    }
    backend::SupabaseClient& client = local.signIn();

    qsizetype listed = 0;
    // Each run builds a new view and waits up to 20 s for loading to end, so the figure includes
    // the whole load. `listed` keeps the count from the last run.
    printFigure("page opened to its first cards", timeRuns(10, [&] {
                    CustomersDueView view(&client, local.prefs());
                    view.resize(1000, 800);
                    view.show();
                    if (!QTest::qWaitFor([&] { return !view.isLoading(); }, 20000))
                        std::printf("the page did not load within 20 s\n");
                    listed = view.allCustomers().size();
                }));
    std::printf("  (listed %lld customers, %d stored)\n", static_cast<long long>(listed), kCustomers);

    CustomersDueView view(&client, local.prefs());
    view.resize(1000, 800);
    view.show();
    // A separate view, loaded once outside the timing, so the search runs time only the filtering.
    if (!QTest::qWaitFor([&] { return !view.isLoading(); }, 20000)) {
        std::fprintf(stderr, "the page never finished loading\n");
        return 1;
    }
    auto* search = view.findChild<QLineEdit*>("customerSearchField");
    int n = 0;
    qsizetype matched = 0;
    printFigure("search keystroke to the filtered cards", timeRuns(30, [&] {
                    // The texts cycle from "100" to "189", so the 30 runs type "100" to "129".
                    // processEvents lets the filter apply before filteredCustomers is read.
                    search->setText(QString::number(100 + n++ % 90));
                    QCoreApplication::processEvents();
                    matched = view.filteredCustomers().size();
                }));
    std::printf("  (last search matched %lld customers)\n", static_cast<long long>(matched));
    return 0;
}
