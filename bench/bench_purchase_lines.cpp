// Typing a six-digit Total Buy Price over an open purchase list of 200 lines: the time from the last keystroke
// until every row holds the final percent and the net pay is computed, beside the bare rewrite of the 200 rows in
// one transaction (the floor of what any re-percenting costs) and the whole burst from the first keystroke. The page
// runs against the local backend's executable in a process of its own, with its demo shop.
#include "backend/supabase_client.h"
#include "bench_support.h"
#include "db/line_list_store.h"
#include "local_backend/local_store.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "purchases/purchase_backend.h"
#include "purchases/purchase_lines.h"
#include "shared/amounts.h"
#include "test_env.h"
#include "views/purchases/stock_update_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kLines = 200;
constexpr int kRuns = 25;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool settled(const StockUpdateView& view, const QString& percent)
{
    const auto rows = StockUpdateDB::getItems();
    if (rows.size() != kLines)
        return false;
    for (const auto& r : rows)
        if (r.value(QStringLiteral("percent_text")).toString() != percent)
            return false;
    return view.netPay() == Amounts::purchaseFigure(PurchaseLines::netPay(StockListLine::fromRows(rows)));
}

} // namespace

int main(int argc, char** argv)
{
    bench::Application app(argc, argv);
    TestEnv env;
    const QString dataDir = env.path() + "/backend";
    bench::ServerProcess server;
    if (bench::serveShop(server, dataDir).uid.isEmpty())
        return 1;
    Preferences prefs(env.path() + QStringLiteral("/prefs.json"));
    SupabasePurchaseBackend backend(server.client());

    for (int i = 0; i < kLines; ++i) {
        LineListEntry e;
        e.itemId = QStringLiteral("item%1").arg(i);
        e.fullName = e.itemId + QStringLiteral(" 500 mg Tablet (pcs)");
        e.qty = QString::number(2 + i % 7);
        e.dialogMrp = QString::number(100 + i % 50);
        e.currentHtl = QStringLiteral("10");
        e.currentDpr = e.dialogMrp;
        e.currentSfx = QStringLiteral("80");
        StockUpdateDB::insertItem(e);
    }

    StockUpdateView view(&backend, &prefs, Clock::real());
    view.resize(1000, 800);
    view.show();
    auto* total = view.findChild<QLineEdit*>(QStringLiteral("purchaseTotalBuyPrice"));
    const double totalMrp = PurchaseLines::totalMrp(StockListLine::fromRows(StockUpdateDB::getItems()));

    std::vector<double> afterLast;
    std::vector<double> wholeBurst;
    std::vector<double> bareRewrite;
    for (int run = 0; run < kRuns; ++run) {
        total->clear(); // the emptied field settles before the burst
        QCoreApplication::processEvents();

        const QString typed = QString::number(100000 + run * 3917);
        const QString percent = *PurchaseLines::percentText(totalMrp, typed);
        QElapsedTimer burst;
        burst.start();
        QTest::keyClicks(total, typed.left(5));
        QTest::keyClick(total, typed.at(5).toLatin1());
        QElapsedTimer last;
        last.start();
        while (!settled(view, percent))
            QCoreApplication::processEvents();
        afterLast.push_back(last.nsecsElapsed() / 1e6);
        wholeBurst.push_back(burst.nsecsElapsed() / 1e6);

        QList<qint64> ids;
        for (const auto& r : StockUpdateDB::getItems())
            ids << r.value(QStringLiteral("id")).toLongLong();
        QElapsedTimer bare;
        bare.start();
        StockUpdateDB::store().updatePercentTexts(ids, percent);
        bareRewrite.push_back(bare.nsecsElapsed() / 1e6);
    }

    std::printf("purchase list of %d lines, six-digit Total Buy Price typed, median of %d runs\n", kLines, kRuns);
    std::printf("  last keystroke -> rows and net pay settled: %.2f ms\n", median(afterLast));
    std::printf("  first keystroke -> settled (whole burst):   %.2f ms\n", median(wholeBurst));
    std::printf("  bare rewrite of %d rows in one transaction: %.2f ms (ratio %.1fx)\n", kLines, median(bareRewrite),
                median(afterLast) / std::max(0.001, median(bareRewrite)));
    StockUpdateDB::store().close();
    return 0;
}
