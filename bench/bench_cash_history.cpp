// The cash history browser over an account of 10,000 cash bookings on the local backend:
// - from creating DailyCashView to its first ten cards shown;
// - each of ten growths of the limit by ten (scrolled to the end), the list read again from the newest row;
// - a change of the type filter to "Cash Out" (read again from ten rows).
#include "backend/supabase_client.h"
#include "bench_support.h"
#include "common/cash_record.h"
#include "local_backend/local_store.h"
#include "platform/clock.h"
#include "views/money/daily_cash_view.h"

#include <QApplication>
#include <QTest>

#include <qcorotask.h>

#include <cstdio>

namespace {

constexpr int kRows = 10000;

using bench::printFigure;
using bench::timeRuns;

bool waitLoaded(DailyCashView& view)
{
    return QTest::qWaitFor([&] { return !view.isLoading() && !view.isLoadingMore(); }, 20000);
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
        const QDateTime start(QDate(2026, 1, 1), QTime(9, 0));
        localbackend::LocalStore::Transaction tx(server.store());
        for (int i = 0; i < kRows; ++i) {
            const QDateTime at = start.addSecs(qint64(i) * 1800);
            const QString pid = QStringLiteral("0171%1").arg(i % 50, 7, 10, QChar('0'));
            server.store().insertRow(
                "cash_outin_history",
                { { "uid", shop.uid },
                  { "date", at.date().toString(Qt::ISODate) },
                  { "pid", pid },
                  { "hist_id", CashRecord::histId("OWNER", at) },
                  { "history",
                    CashRecord::text(at, QStringLiteral("Person %1").arg(i % 50), pid, 50 + (i % 400) * 5, i % 3 == 0,
                                     QStringLiteral("Booking %1").arg(i)) } });
        }
        tx.commit();
    }
    backend::SupabaseClient& client = local.signIn();

    printFigure("page opened to its first cards", timeRuns(10, [&] {
                    DailyCashView view(&client, Clock::real());
                    view.resize(1000, 800);
                    view.show();
                    if (!waitLoaded(view))
                        std::printf("the page did not load within 20 s\n");
                }));

    DailyCashView view(&client, Clock::real());
    view.resize(1000, 800);
    view.show();
    waitLoaded(view);
    printFigure("one growth of the limit by ten", timeRuns(10, [&] {
                    view.loadMore();
                    waitLoaded(view);
                }));
    std::printf("  (limit %d, %lld cards)\n", view.limit(), static_cast<long long>(view.rows().size()));
    int n = 0;
    printFigure("type filter change", timeRuns(10, [&] {
                    view.setType(n++ % 2 ? QStringLiteral("in") : QStringLiteral("out"));
                    waitLoaded(view);
                }));
    std::printf("  (last filter showed %lld cards)\n", static_cast<long long>(view.rows().size()));
    return 0;
}
