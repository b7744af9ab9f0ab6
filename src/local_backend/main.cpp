#include "common/log_categories.h"
#include "local_backend/local_backend.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

void printLine(const QString& line)
{
    // Flushed at once: the run script reads these lines while the server keeps running.
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Sends the row to a server running on this folder and port, with the service key, so that its
// realtime listeners hear of the change. Answers false when no server answers.
bool upsertThroughServer(const QString& dataDir, quint16 port, const QString& table, const QJsonObject& row, int* rc)
{
    QFile keyFile(QDir(dataDir).filePath(QStringLiteral("service_key")));
    if (port == 0 || !keyFile.open(QIODevice::ReadOnly))
        return false;
    const QByteArray key = keyFile.readAll().trimmed();
    QNetworkAccessManager net;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/rest/v1/%2").arg(port).arg(table)));
    request.setRawHeader("apikey", key);
    request.setRawHeader("Authorization", "Bearer " + key);
    request.setRawHeader("Prefer", "return=representation,resolution=merge-duplicates");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    QNetworkReply* reply = net.post(request, QJsonDocument(row).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    if (status == 0)
        return false; // nobody listens there: the folder is written directly
    const QJsonDocument answer = QJsonDocument::fromJson(body);
    if (status >= 300) {
        std::fprintf(stderr, "corvanta-local-backend: %s\n",
                     answer.object().value(QStringLiteral("message")).toString().toUtf8().constData());
        *rc = 1;
        return true;
    }
    printLine(QString::fromUtf8(QJsonDocument(answer.array().at(0).toObject()).toJson(QJsonDocument::Compact)));
    *rc = 0;
    return true;
}

/// Holds the data folder for this process. Two servers on one folder would each keep the file whole, but a
/// client of one would never hear the other's writes, and each would count sign-in attempts and faults alone; so a
/// second one is refused with the first one's process id. A lock left by a server that was killed is taken over.
/// Nothing, with the reason on the console, when the folder cannot be made or is held.
std::unique_ptr<QLockFile> holdDataFolder(const QString& dataDir)
{
    if (!QDir().mkpath(dataDir)) {
        std::fprintf(stderr, "corvanta-local-backend: cannot create %s\n", qUtf8Printable(dataDir));
        return nullptr;
    }
    auto lock = std::make_unique<QLockFile>(QDir(dataDir).filePath(QStringLiteral("server.lock")));
    lock->setStaleLockTime(0);
    if (lock->tryLock(0))
        return lock;
    if (lock->error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host;
        QString app;
        lock->getLockInfo(&pid, &host, &app);
        std::fprintf(stderr,
                     "corvanta-local-backend: the data folder %s is in use by another local backend (process %lld). "
                     "Stop it first, start this one on another folder, or give --admin-upsert the --port that "
                     "server listens on.\n",
                     qUtf8Printable(QDir::toNativeSeparators(dataDir)), static_cast<long long>(pid));
    } else {
        std::fprintf(stderr, "corvanta-local-backend: cannot write the lock file %s in the data folder\n",
                     qUtf8Printable(QDir::toNativeSeparators(lock->fileName())));
    }
    return nullptr;
}

} // namespace

int main(int argc, char* argv[])
{
    installPlainLogPattern();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvanta-local-backend"));

    localbackend::LocalBackend::Options defaults;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local stand-in for the hosted backend, on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption dataOption(QStringLiteral("data"), QStringLiteral("Data folder."), QStringLiteral("DIR"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port (0 picks a free one)."),
                                        QStringLiteral("N"), QStringLiteral("54321"));
    const QCommandLineOption demoOption(QStringLiteral("demo"), QStringLiteral("Seed the demo shop when missing."));
    const QCommandLineOption demoPasswordOption(QStringLiteral("demo-password"),
                                                QStringLiteral("Password of the demo account."), QStringLiteral("P"),
                                                defaults.demoPassword);
    const QCommandLineOption longNamesOption(
        QStringLiteral("demo-long-names"),
        QStringLiteral("With the demo shop (implies --demo): one item, supplier, staff user, shop, payment method and "
                       "employee named with 300 characters, in words and as one unbroken word."));
    const QCommandLineOption adminOption(
        QStringLiteral("admin-upsert"),
        QStringLiteral("Write one row of a table with the server's rights (shared tables such as app_update_control "
                       "are read-only to clients), then exit. The row is JSON; a row with an existing key is "
                       "updated. A server running on the folder and --port takes the write and announces it."),
        QStringLiteral("TABLE"));
    parser.addOptions({ dataOption, portOption, demoOption, demoPasswordOption, longNamesOption, adminOption });
    parser.addPositionalArgument(QStringLiteral("row"), QStringLiteral("With --admin-upsert: the row as JSON."));
    parser.process(app);

    if (!parser.isSet(dataOption)) {
        std::fputs("corvanta-local-backend: --data DIR is required\n", stderr);
        return 2;
    }
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fputs("corvanta-local-backend: --port must be a number from 0 to 65535\n", stderr);
        return 2;
    }

    localbackend::LocalBackend::Options options;
    options.dataDir = parser.value(dataOption);
    options.port = static_cast<quint16>(port);
    if (parser.isSet(adminOption)) {
        const QJsonDocument row = QJsonDocument::fromJson(parser.positionalArguments().value(0).toUtf8());
        if (!row.isObject()) {
            std::fputs("corvanta-local-backend: --admin-upsert needs the row as a JSON object\n", stderr);
            return 2;
        }
        int rc = 0;
        if (upsertThroughServer(options.dataDir, options.port, parser.value(adminOption), row.object(), &rc))
            return rc;
        options.port = 0; // no server answers: write the folder directly
        const std::unique_ptr<QLockFile> lock = holdDataFolder(options.dataDir);
        if (!lock)
            return 1;
        localbackend::LocalBackend backend(options);
        QString error;
        if (!backend.start(&error)) {
            std::fprintf(stderr, "corvanta-local-backend: %s\n", error.toUtf8().constData());
            return 1;
        }
        try {
            const QJsonObject stored = backend.upsertRow(parser.value(adminOption), row.object());
            printLine(QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
        } catch (const localbackend::Fault& f) {
            std::fprintf(stderr, "corvanta-local-backend: %s\n", f.message.toUtf8().constData());
            return 1;
        }
        return 0;
    }
    options.demoPassword = parser.value(demoPasswordOption);
    options.keepCallLog = false; // nobody in this process reads it
    options.demoLongNames = parser.isSet(longNamesOption);
    const std::unique_ptr<QLockFile> lock = holdDataFolder(options.dataDir);
    if (!lock)
        return 1;
    localbackend::LocalBackend backend(options);
    QString error;
    if (!backend.start(&error)) {
        std::fprintf(stderr, "corvanta-local-backend: %s\n", error.toUtf8().constData());
        return 1;
    }
    printLine(QStringLiteral("url: ") + backend.url());
    printLine(QStringLiteral("anon key: ") + backend.anonKey());
    if (parser.isSet(demoOption) || options.demoLongNames) {
        const localbackend::DemoShop shop = backend.seedDemo();
        printLine(QStringLiteral("demo e-mail: ") + shop.email);
        printLine(QStringLiteral("demo password: ") + shop.password);
        printLine(QStringLiteral("demo users: ") + shop.userNames.join(QLatin1Char(',')));
    }
    return app.exec();
}
