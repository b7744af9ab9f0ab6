// Live values on the Transfer Stock page: an account of 20,000 items with 50 of them on the open transfer list, and
// a unit buy price changed on the local backend. The figure is the time from the change until the listed line and
// Total Buy show the new value (the change event travels over the realtime socket, the stream hands the page the
// account's rows, the line is rewritten and the list re-read). The first delivery after opening (the paged read of
// all 20,000 rows) is timed too.
#include "app_context.h"
#include "client_backend_fixture.h"
#include "db/line_list_store.h"
#include "local_backend/local_store.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "purchases/picked_item.h"
#include "purchases/purchase_backend.h"
#include "purchases/transfer_lines.h"
#include "shared/amounts.h"
#include "shared/item_record.h"
#include "shared/operation_step_log.h"
#include "views/purchases/stock_transfer_view.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kItems = 20000;
constexpr int kLines = 50;
constexpr int kRuns = 20;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QString itemId(int i)
{
    return QStringLiteral("bench-%1").arg(i, 5, 10, QLatin1Char('0'));
}

QJsonObject itemData(int i, double sfx)
{
    return { { "isr", itemId(i) }, { "ans", itemId(i) }, { "dpr", 20 }, { "sfx", sfx }, { "bbg", "Acme Pharma" } };
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "corvanta.*=false");
    QApplication app(argc, argv);
    ClientBackendFixture fx;
    if (!fx.started)
        return 1;
    backend::SupabaseClient* client = fx.signInDemoShop();
    StockTransferDB::clearAll();
    const QString uid = fx.demoShop.uid;

    QElapsedTimer seed;
    seed.start();
    localbackend::LocalStore::Transaction tx(fx.server->store());
    for (int i = 0; i < kItems; ++i)
        fx.server->store().insertRow("all_client_data",
                                     { { "owner_uid", uid },
                                       { "item_id", itemId(i) },
                                       { "htl", 100 },
                                       { "jfx", "" },
                                       { "data", itemData(i, 10) } });
    tx.commit();
    std::printf("seeded %d items in %.1f s\n", kItems, seed.nsecsElapsed() / 1e9);

    // The listed items are spread over the whole account, the last one at its end.
    QList<int> listed;
    for (int k = 0; k < kLines; ++k)
        listed << (kItems - 1) - k * (kItems / kLines);
    for (int i : listed) {
        QVariantMap record = itemData(i, 10).toVariantMap();
        record.insert("iid", itemId(i));
        record.insert("htl", "100");
        record.insert("dpr", "20");
        record.insert("sfx", "10");
        StockTransferDB::insertItem(
            TransferLines::entry(PickedItem::fromSearch(StockItem::fromRecord(record)), QStringLiteral("3")));
    }

    QElapsedTimer opening;
    opening.start();
    StockTransferView view(std::make_unique<SupabasePurchaseBackend>(client), Clock::real());
    view.resize(1000, 800);
    view.show();
    while (view.liveValues().size() != kLines || !view.isQueueIdle())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double firstDelivery = opening.nsecsElapsed() / 1e6;

    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        const int i = listed.at(run % listed.size());
        const double sfx = 11 + run;
        const QString expectedSfx = Amounts::inputEcho(sfx);
        QElapsedTimer t;
        t.start();
        fx.server->updateRows("all_client_data", { { "owner_uid", uid }, { "item_id", itemId(i) } },
                              { { "data", itemData(i, sfx) } });
        const auto settled = [&] {
            for (const StockListLine& line : view.lineRows())
                if (line.itemId == itemId(i))
                    return line.currentSfx == expectedSfx
                        && view.totalBuyText() == TransferLines::totalBuyText(view.lineRows());
            return false;
        };
        while (!settled())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        times.push_back(t.nsecsElapsed() / 1e6);
        // The next change starts from a page at rest.
        while (!view.isQueueIdle())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Put it back so every run changes one line.
        fx.server->updateRows("all_client_data", { { "owner_uid", uid }, { "item_id", itemId(i) } },
                              { { "data", itemData(i, 10) } });
        QElapsedTimer back;
        back.start();
        while (back.elapsed() < 2000) {
            bool restored = false;
            for (const StockListLine& line : view.lineRows())
                if (line.itemId == itemId(i))
                    restored = line.currentSfx == QStringLiteral("10.0");
            if (restored && view.isQueueIdle())
                break;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }

    std::printf("transfer list of %d lines in an account of %d items, median of %d runs\n", kLines, kItems, kRuns);
    std::printf("  opening -> first delivery written into the lines: %.1f ms\n", firstDelivery);
    std::printf("  price change on the backend -> line and Total Buy rewritten: %.1f ms (min %.1f, max %.1f)\n",
                median(times), *std::min_element(times.begin(), times.end()),
                *std::max_element(times.begin(), times.end()));
    view.dispose();
    OperationStepLog::close();
    StockTransferDB::store().close();
    return 0;
}
