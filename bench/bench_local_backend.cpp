// Prints how long the local backend takes to answer item searches over a shop of many items: its executable in a
// process of its own, as a shop runs it, over one kept-alive connection. Stops at the first request it refuses.

#include "bench_support.h"

#include "local_backend/local_store.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <cstdio>

namespace {

/// One request answered; the program stops when the server does not answer it 200.
QByteArray answered(QNetworkAccessManager& net, QNetworkRequest request, const QByteArray& body = {})
{
    // An empty body sends a GET, any other a POST. The local event loop runs until this reply
    // finishes, so every request on net waits for the one before it.
    QNetworkReply* reply = body.isEmpty() ? net.get(request) : net.post(request, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // A reply that never got an HTTP answer has no status attribute, which toInt turns into 0, so
    // it stops the program like any refusal.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll();
    reply->deleteLater();
    if (status != 200) {
        // Only the URL's path is printed, without its query, together with at most 300 bytes of
        // the answer.
        std::fprintf(stderr, "the server refused %s: %d %s\n", qPrintable(request.url().path()), status,
                     answer.left(300).constData());
        std::exit(1);
    }
    return answer;
}

} // namespace

int main(int argc, char* argv[])
{
    bench::Application app(argc, argv);
    TestEnv env;
    const QString dataDir = env.path() + "/backend";
    constexpr int kItems = 5000;
    QElapsedTimer timer;
    // The timer covers seeding the folder alone, before the server process is started.
    timer.start();
    const localbackend::DemoShop shop
        = bench::seedShopFolder(dataDir, [](localbackend::LocalStore& store, const QString& owner) {
              for (int i = 0; i < kItems; ++i) {
                  // Zero-padded to five digits, so the names run from item00000 to item04999.
                  const QString name = QStringLiteral("item%1").arg(i, 5, 10, QLatin1Char('0'));
                  store.insertRow(
                      "all_client_data",
                      { { "owner_uid", owner },
                        { "item_id", name },
                        { "htl", i % 50 },
                        { "data", QJsonObject { { "isr", name }, { "ans", name }, { "dpr", 1 + i % 100 } } } });
              }
          });
    if (shop.uid.isEmpty())
        return 1;
    std::printf("seeded %d items in one transaction: %lld ms\n", kItems, static_cast<long long>(timer.elapsed()));
    bench::ServerProcess server;
    if (!server.start(QStringLiteral(LOCAL_BACKEND_EXE), dataDir, shop))
        return 1;

    QNetworkAccessManager net;
    QNetworkRequest signIn(QUrl(server.url() + "/auth/v1/token?grant_type=password"));
    signIn.setRawHeader("apikey", server.anonKey().toLatin1());
    signIn.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    const QByteArray token
        = QJsonDocument::fromJson(
              answered(net, signIn,
                       QJsonDocument(QJsonObject { { "email", shop.email }, { "password", shop.password } })
                           .toJson(QJsonDocument::Compact)))
              .object()
              .value("access_token")
              .toString()
              .toLatin1();
    constexpr int kQueries = 50;
    timer.restart();
    // With i % 10, the fifty searches cycle through ten prefixes. item00* to item04* each match
    // 1000 of the 5000 names (the limit keeps 10), while item05* to item09* match none.
    for (int i = 0; i < kQueries; ++i) {
        QNetworkRequest request(QUrl(server.url()
                                     + "/rest/v1/all_client_data?select=item_id,htl,data->>dpr"
                                       "&data->>isr=ilike.item0"
                                     + QString::number(i % 10) + "*&limit=10"));
        request.setRawHeader("apikey", server.anonKey().toLatin1());
        request.setRawHeader("Authorization", "Bearer " + token);
        answered(net, request);
    }
    // The whole loop's milliseconds divided by 50, so each figure includes this client's own
    // request building and event handling.
    std::printf("prefix search over %d items: %.2f ms per request\n", kItems,
                static_cast<double>(timer.elapsed()) / kQueries);
    return 0;
}
