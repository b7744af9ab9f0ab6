// Live values on the Transfer Stock page: an account of 20,000 items with 50 of them on the open transfer list, and
// a unit buy price changed on the local backend's executable, in a process of its own, with the server's own rights
// (its service key), as another computer's edit reaches it. The figure is the time from the change until the listed
// line and Total Buy show the new value (the change event travels over the realtime socket, the stream hands the page
// the account's rows, the line is rewritten and the list re-read). The first delivery after opening (the paged read of
// all 20,000 rows) is timed too. Stops at the first call the server refuses.
#include "app_context.h"
#include "backend/supabase_client.h"
#include "bench_support.h"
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
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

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

/// Writes an item's data on the server with the server's own rights, as an edit made elsewhere reaches it; the
/// program stops when the server refuses.
class ServerEdits
{
public:
    ServerEdits(const bench::ServerProcess& server, const QString& dataDir, QString owner)
        : m_url(server.url())
        , m_owner(std::move(owner))
    {
        QFile key(QDir(dataDir).filePath(QStringLiteral("service_key")));
        if (key.open(QIODevice::ReadOnly))
            m_key = key.readAll().trimmed();
    }

    void setItemData(const QString& item, const QJsonObject& data)
    {
        QNetworkRequest request(
            QUrl(QStringLiteral("%1/rest/v1/all_client_data?owner_uid=eq.%2&item_id=eq.%3").arg(m_url, m_owner, item)));
        request.setRawHeader("apikey", m_key);
        request.setRawHeader("Authorization", "Bearer " + m_key);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        QNetworkReply* reply = m_net.sendCustomRequest(
            request, "PATCH", QJsonDocument(QJsonObject { { "data", data } }).toJson(QJsonDocument::Compact));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status < 200 || status >= 300) {
            std::fprintf(stderr, "the server refused the change of %s: %d %s\n", qPrintable(item), status,
                         reply->readAll().left(300).constData());
            std::exit(1);
        }
        reply->deleteLater();
    }

private:
    QString m_url;
    QString m_owner;
    QByteArray m_key;
    QNetworkAccessManager m_net;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_LOGGING_RULES", "corvanta.*=false");
    bench::Application app(argc, argv);
    TestEnv env;
    const QString dataDir = env.path() + "/backend";
    QElapsedTimer seed;
    seed.start();
    const localbackend::DemoShop shop
        = bench::seedShopFolder(dataDir, [](localbackend::LocalStore& store, const QString& owner) {
              for (int i = 0; i < kItems; ++i)
                  store.insertRow("all_client_data",
                                  { { "owner_uid", owner },
                                    { "item_id", itemId(i) },
                                    { "htl", 100 },
                                    { "jfx", "" },
                                    { "data", itemData(i, 10) } });
          });
    if (shop.uid.isEmpty())
        return 1;
    std::printf("seeded %d items in %.1f s\n", kItems, seed.nsecsElapsed() / 1e9);
    bench::ServerProcess server;
    if (!server.start(QStringLiteral(LOCAL_BACKEND_EXE), dataDir, shop))
        return 1;
    backend::SupabaseClient* client = server.client();
    StockTransferDB::clearAll();
    const QString uid = shop.uid;
    ServerEdits edits(server, dataDir, uid);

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
        // Below the item's MRP of 20, as a supplier's new price would be.
        const double sfx = 10 + 0.25 * (run + 1);
        const QString expectedSfx = Amounts::inputEcho(sfx);
        QElapsedTimer t;
        t.start();
        edits.setItemData(itemId(i), itemData(i, sfx));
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
        edits.setItemData(itemId(i), itemData(i, 10));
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
