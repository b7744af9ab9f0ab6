// The other costs and suppliers pages over a large account on the local backend (its reads capped at 1,000 rows,
// as the hosted service caps them):
// - from creating OtherCostView over 5,000 cost records to its first cards shown (every record read);
// - one change of the amount filter, and one keystroke in the search field, to the cards shown;
// - from creating CompanyView over 500 suppliers to its cards shown.
#include "backend/supabase_client.h"
#include "bench_support.h"
#include "local_backend/local_store.h"
#include "views/money/company_view.h"
#include "views/money/other_cost_view.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <qcorotask.h>

#include <cstdio>

namespace {

// Five times the 1,000-row read cap, so showing every record takes more than one capped read.
constexpr int kCosts = 5000;
constexpr int kSuppliers = 500;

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
        // All seeded rows land in one commit, made before sign-in so that every page opened below
        // reads them.
        localbackend::LocalStore::Transaction tx(server.store());
        const QDate today = QDate::currentDate();
        for (int i = 0; i < kCosts; ++i) {
            // The mobile is "01" followed by a number padded to nine digits: i = 1 gives
            // "01500007919", and i = 4,999 gives 539,585,081, which still fits in nine digits.
            const QString mobile = QStringLiteral("01%1").arg(500000000 + i * 7919, 9, 10, QChar('0'));
            server.store().insertRow(
                "other_cost",
                { { "uid", shop.uid },
                  { "date", today.addDays(-(i % 400)).toString(Qt::ISODate) },
                  { "hist_id", QStringLiteral("OC%1").arg(20260000000 + i) },
                  { "details",
                    QStringLiteral("Name: Payee %1\nMobile: %2\nCost reason: Cost number %1").arg(i).arg(mobile) },
                  { "amount", 5 + (i * 37) % 2500 + (i % 4) * 0.25 } });
        }
        for (int i = 0; i < kSuppliers; ++i)
            server.store().insertRow("cli_company",
                                     { { "won_uid", shop.uid },
                                       { "comid", QStringLiteral("supplier%1").arg(i) },
                                       { "cname", QStringLiteral("Supplier %1 Pharma").arg(i) },
                                       { "bby", 1000 + i },
                                       { "bmp", 1200 + i },
                                       { "due", i % 3 == 0 ? 0 : 250 + i } });
        tx.commit();
    }
    backend::SupabaseClient& client = local.signIn();

    qsizetype listed = 0;
    // Each run builds a new view, so its whole load from the server falls inside the timed run;
    // listed keeps the last run's count.
    printFigure("costs page opened to its first cards", timeRuns(10, [&] {
                    OtherCostView view(&client);
                    view.resize(1000, 800);
                    view.show();
                    // A timeout is only reported, and the run is still timed.
                    if (!QTest::qWaitFor([&] { return !view.isLoading(); }, 20000))
                        std::printf("the page did not load within 20 s\n");
                    // Lets the events that follow the finished load run inside the timed run.
                    QCoreApplication::processEvents();
                    listed = view.allRecords().size();
                }));
    std::printf("  (listed %lld cost records)\n", static_cast<long long>(listed));

    OtherCostView view(&client);
    view.resize(1000, 800);
    view.show();
    if (!QTest::qWaitFor([&] { return !view.isLoading(); }, 20000)) {
        std::fprintf(stderr, "the page never finished loading\n");
        return 1;
    }
    // f++ cycles the five filters, so every run changes the filter; the 30th run ends on "All".
    const QStringList filters { "0-100", "101-500", "501-1000", "1001+", "All" };
    int f = 0;
    qsizetype shown = 0;
    printFigure("amount filter change to the cards shown", timeRuns(30, [&] {
                    view.setAmountFilter(filters.at(f++ % filters.size()));
                    QCoreApplication::processEvents();
                    shown = view.shownRecords().size();
                }));
    // Resets the filter so that the search below runs over every record.
    view.setAmountFilter("All");
    auto* search = view.findChild<QLineEdit*>("costSearchField");
    int n = 0;
    printFigure("search keystroke to the cards shown", timeRuns(30, [&] {
                    // The texts "100" to "189" change on every run, so each setText is a real edit
                    // of the field.
                    search->setText(QString::number(100 + n++ % 90));
                    QCoreApplication::processEvents();
                    shown = view.shownRecords().size();
                }));
    std::printf("  (last search kept %lld records)\n", static_cast<long long>(shown));

    // The same timing as the costs page, over the 500 seeded suppliers.
    printFigure("suppliers page opened to its cards", timeRuns(10, [&] {
                    CompanyView page(&client);
                    page.resize(1000, 800);
                    page.show();
                    if (!QTest::qWaitFor([&] { return !page.isLoading(); }, 20000))
                        std::printf("the page did not load within 20 s\n");
                    QCoreApplication::processEvents();
                    listed = page.allCompanies().size();
                }));
    std::printf("  (listed %lld suppliers)\n", static_cast<long long>(listed));
    return 0;
}
