// A cheap read's latency while clients loop wrong passwords against the local backend.
// Usage: bench_auth_load [seconds=10] [attackers=8]
// Prints requests/s per kind and the read's p50/p99/max, once with the attempt limits switched
// off (every wrong password is hashed) and once with the default limits.

#include "local_backend/local_backend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Results of one run. readMs holds one entry per cheap read finished while the attackers run,
// signInMs holds the five lone sign-ins, signIns counts every answered wrong-password request, and
// limited counts those of them answered 429.
struct Figures
{
    std::vector<double> readMs;
    std::vector<double> signInMs; // right password, no other load
    int signIns = 0;
    int limited = 0;
};

// Takes the values by copy so that sorting leaves the caller's list alone. The index is truncated,
// not interpolated: 200 values at p 0.99 give 0.99 * 199 = 197.01, so index 197; p 1.0 gives the
// maximum. An empty list gives 0.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<size_t>(p * static_cast<double>(values.size() - 1));
    return values[index];
}

// Each call gets its own temporary data folder and demo shop, so the two runs in main share no
// state. backend is declared after dir, so it is destroyed before the folder is removed.
Figures run(const localbackend::ServerLimits& limits, int seconds, int attackers)
{
    QTemporaryDir dir;
    localbackend::LocalBackend::Options options;
    options.dataDir = dir.path();
    options.limits = limits;
    localbackend::LocalBackend backend(options);
    QString error;
    if (!backend.start(&error))
        qFatal("backend did not start: %s", qPrintable(error));
    const localbackend::DemoShop shop = backend.seedDemo();

    Figures figures;
    {
        // A right password with nobody else asking: what one sign-in costs.
        QNetworkAccessManager net;
        QNetworkRequest request(QUrl(backend.url() + "/auth/v1/token?grant_type=password"));
        request.setRawHeader("apikey", backend.anonKey().toLatin1());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        const QJsonObject body { { "email", shop.email }, { "password", shop.password } };
        // Five sign-ins, one after another. Each waits in its own event loop, so no two overlap
        // and nothing else is asking while one is timed.
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer timer;
            timer.start();
            QNetworkReply* reply = net.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
            QEventLoop wait;
            QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
            wait.exec();
            figures.signInMs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
            reply->deleteLater();
        }
    }
    // Shared by both request chains and cleared by the end timer. Once it is false, neither attack
    // nor read sends another request.
    bool running = true;
    std::vector<std::unique_ptr<QNetworkAccessManager>> nets;
    const QByteArray key = backend.anonKey().toLatin1();

    // A std::function, so the finished handler can call it again. Each attacker therefore keeps
    // exactly one wrong-password request outstanding: every answer is counted, and the next
    // request goes out on the same manager.
    std::function<void(QNetworkAccessManager*)> attack = [&](QNetworkAccessManager* net) {
        if (!running)
            return;
        QNetworkRequest request(QUrl(backend.url() + "/auth/v1/token?grant_type=password"));
        request.setRawHeader("apikey", key);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        const QJsonObject body { { "email", shop.email }, { "password", "wrong-password" } };
        QNetworkReply* reply = net->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
        QObject::connect(reply, &QNetworkReply::finished, [&, reply, net] {
            ++figures.signIns;
            if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 429)
                ++figures.limited;
            reply->deleteLater();
            attack(net);
        });
    };
    // Each attacker gets a manager of its own, so the attackers do not share one manager's
    // connections.
    for (int i = 0; i < attackers; ++i) {
        nets.push_back(std::make_unique<QNetworkAccessManager>());
        attack(nets.back().get());
    }

    // The reader has its own manager as well, so reads are never queued behind the attackers'
    // requests.
    auto readerNet = std::make_unique<QNetworkAccessManager>();
    std::function<void()> read = [&] {
        if (!running)
            return;
        QNetworkRequest request(QUrl(backend.url() + "/rest/v1/global_item_dictionary?select=item_id&limit=1"));
        request.setRawHeader("apikey", key);
        // Held by a shared pointer because the finished handler runs after this call has returned.
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        QNetworkReply* reply = readerNet->get(request);
        QObject::connect(reply, &QNetworkReply::finished, [&, reply, timer] {
            figures.readMs.push_back(static_cast<double>(timer->nsecsElapsed()) / 1e6);
            reply->deleteLater();
            // The next read starts 5 ms after this one has finished, so only one read is ever in
            // flight.
            QTimer::singleShot(5, readerNet.get(), read);
        });
    };
    // The attackers get going first.
    QTimer::singleShot(500, readerNet.get(), read);

    QEventLoop loop;
    // The reads start 500 ms late, so ending at seconds * 1000 + 500 gives them about `seconds`
    // seconds of load. With the default of 10, that is 10500 ms.
    QTimer::singleShot(seconds * 1000 + 500, &loop, [&] {
        running = false;
        loop.quit();
    });
    loop.exec();
    backend.stop();
    return figures;
}

void print(const char* title, const Figures& f, int seconds)
{
    std::printf("%s\n", title);
    std::printf("  one sign-in alone  p50 %.1f ms\n", percentile(f.signInMs, 0.5));
    // Both rates divide by `seconds`, not by the time each kind actually ran.
    std::printf("  sign-ins      %8.1f /s (%d answered 429)\n", f.signIns / double(seconds), f.limited);
    std::printf("  cheap reads   %8.1f /s  p50 %.2f ms  p99 %.2f ms  max %.2f ms\n", f.readMs.size() / double(seconds),
                percentile(f.readMs, 0.5), percentile(f.readMs, 0.99), percentile(f.readMs, 1.0));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // A missing or non-numeric argument reads as 0 and is raised to 1.
    const int seconds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 10;
    const int attackers = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 8;

    // Setting both limits to 0 is the run with the limits switched off.
    localbackend::ServerLimits unlimited;
    unlimited.authAttemptsPerAddress = 0;
    unlimited.authAttemptsPerEmail = 0;
    std::printf("%d clients loop wrong passwords for %d s (PBKDF2 100000 rounds)\n", attackers, seconds);
    print("attempt limits off:", run(unlimited, seconds, attackers), seconds);
    print("default attempt limits:", run(localbackend::ServerLimits(), seconds, attackers), seconds);
    return 0;
}
