// The local backend's memory under a bulk load, from the server executable in a process of its own: three loads of
// 100,000 items each, written through REST 1,000 rows a request as an item import sends them, the server's
// resident memory after each, beside the same server started afresh on the data the loads left. Stops at the first
// request the server refuses. Not a test: it prints figures.
//
//   bench_server_memory [--items N] [--loads N]

#include "backend/supabase_client.h"
#include "bench_support.h"
#include "platform/preferences.h"

#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>

#include <cstdio>

namespace {

constexpr int kRowsPerRequest = 1000;
constexpr double kGoalMb = 100;

/// Sends one request and answers its status; the body goes to `body`.
int send(QNetworkAccessManager& net, const QString& url, const QByteArray& key, const QByteArray& method,
         const QByteArray& payload, QByteArray* body = nullptr)
{
    QNetworkRequest request { QUrl(url) };
    request.setRawHeader("apikey", key);
    request.setRawHeader("Authorization", "Bearer " + key);
    request.setRawHeader("Prefer", "return=minimal");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    QNetworkReply* reply = net.sendCustomRequest(request, method, payload);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (body)
        *body = reply->readAll();
    reply->deleteLater();
    return status;
}

/// The server's memory once it has had a moment to settle after the last answer.
double settledRss(const bench::ServerProcess& server)
{
    QThread::msleep(1500);
    return server.rssMb();
}

} // namespace

int main(int argc, char** argv)
{
    bench::Application app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption itemsOpt("items", "Items of each load.", "N", "100000");
    const QCommandLineOption loadsOpt("loads", "Loads, one after the other.", "N", "3");
    const QCommandLineOption serverOpt("server", "Another build of the server executable, to compare.", "PATH",
                                       QStringLiteral(LOCAL_BACKEND_EXE));
    parser.addOptions({ itemsOpt, loadsOpt, serverOpt });
    parser.process(app);
    const int items = parser.value(itemsOpt).toInt();
    const int loads = parser.value(loadsOpt).toInt();
    const QString executable = parser.value(serverOpt);

    TestEnv env;
    const QString dataDir = env.path() + "/backend";
    const localbackend::DemoShop shop
        = bench::seedShopFolder(dataDir, [](localbackend::LocalStore&, const QString&) {});
    if (shop.uid.isEmpty())
        return 1;
    QFile keyFile(QDir(dataDir).filePath("service_key"));
    if (!keyFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no service key in %s\n", qPrintable(dataDir));
        return 1;
    }
    const QByteArray key = keyFile.readAll().trimmed();

    bench::ServerProcess server;
    if (!server.start(executable, dataDir, shop))
        return 1;
    QNetworkAccessManager net;
    const double startMb = settledRss(server);
    std::printf("server memory under a REST load: %d loads of %d items, %d rows a request (%s)\n", loads, items,
                kRowsPerRequest, qPrintable(executable));
    std::printf("  %-44s %8.1f MB\n", "started, before any load", startMb);

    QList<double> after;
    for (int load = 0; load < loads; ++load) {
        QElapsedTimer t;
        t.start();
        for (int first = 0; first < items; first += kRowsPerRequest) {
            QJsonArray rows;
            for (int i = first; i < qMin(items, first + kRowsPerRequest); ++i) {
                const int n = load * items + i;
                rows.append(QJsonObject { { "owner_uid", shop.uid },
                                          { "item_id", QStringLiteral("load%1").arg(n) },
                                          { "htl", n % 50 },
                                          { "jfx", "Bench Pharmaceuticals Ltd." },
                                          { "data", bench::benchItem(n) } });
            }
            QByteArray body;
            const int status = send(net, server.url() + "/rest/v1/all_client_data", key, "POST",
                                    QJsonDocument(rows).toJson(QJsonDocument::Compact), &body);
            if (status != 201) {
                std::fprintf(stderr, "load %d, rows from %d: the server answered %d: %s\n", load + 1, first, status,
                             body.constData());
                return 2;
            }
        }
        const double seconds = t.elapsed() / 1000.0;
        after << settledRss(server);
        std::printf("  after load %d (%7d items held, %5.1f s)          %8.1f MB\n", load + 1, (load + 1) * items,
                    seconds, after.last());
    }

    // The same data served by a server started afresh: what the data itself costs to hold.
    server.stop();
    bench::ServerProcess fresh;
    if (!fresh.start(executable, dataDir, shop))
        return 1;
    QByteArray body;
    const int status
        = send(net, fresh.url() + "/rest/v1/all_client_data?select=item_id&limit=1000", key, "GET", {}, &body);
    if (status != 200) {
        std::fprintf(stderr, "the read after restart answered %d: %s\n", status, body.constData());
        return 2;
    }
    const double freshMb = settledRss(fresh);
    const double worstAfter = bench::worst(after);
    std::printf("  %-44s %8.1f MB\n", "baseline: started afresh on the same data", freshMb);
    std::printf("  largest after a load %8.1f MB | baseline %6.1f MB | goal < %.0f MB and flat: %s\n", worstAfter,
                freshMb, kGoalMb, worstAfter < kGoalMb && after.last() - after.first() < 10 ? "met" : "NOT met");
    return 0;
}
