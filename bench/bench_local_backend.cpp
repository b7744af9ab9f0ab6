// Prints how long the local backend takes to answer item searches over a shop of many items.

#include "local_backend/local_backend.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    TestEnv env;
    localbackend::LocalBackend::Options options;
    options.dataDir = env.path() + "/backend";
    options.passwordIterations = 1000;
    localbackend::LocalBackend backend(options);
    if (!backend.start())
        return 1;
    const QString uid = backend.createUser("bench@example.com", "bench-pass");
    const QString token = backend.issueAccessToken(uid);
    constexpr int kItems = 5000;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kItems; ++i) {
        const QString name = QStringLiteral("item%1").arg(i, 5, 10, QLatin1Char('0'));
        backend.insertRow("all_client_data",
                          { { "owner_uid", uid },
                            { "item_id", name },
                            { "htl", i % 50 },
                            { "data", QJsonObject { { "isr", name }, { "ans", name }, { "dpr", 1 + i % 100 } } } });
    }
    std::printf("insert %d items one by one: %lld ms\n", kItems, static_cast<long long>(timer.elapsed()));

    QNetworkAccessManager net;
    constexpr int kQueries = 50;
    timer.restart();
    for (int i = 0; i < kQueries; ++i) {
        QNetworkRequest request(QUrl(backend.url()
                                     + "/rest/v1/all_client_data?select=item_id,htl,data->>dpr"
                                       "&data->>isr=ilike.item0"
                                     + QString::number(i % 10) + "*&limit=10"));
        request.setRawHeader("apikey", backend.anonKey().toLatin1());
        request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
        QNetworkReply* reply = net.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        reply->deleteLater();
    }
    std::printf("prefix search over %d items: %.2f ms per request\n", kItems,
                static_cast<double>(timer.elapsed()) / kQueries);
    return 0;
}
