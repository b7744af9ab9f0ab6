#include "common/log_categories.h"
#include "local_backend/local_backend.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <memory>

#ifdef Q_OS_UNIX
#include <csignal>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <windows.h>
#endif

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

/// The columns by which the program finds its row of `app_update_control`: a row without one of them matches no
/// program, so a typing slip would go unnoticed. Names the first one missing or blank; empty when all are there. A
/// row that names its `id` changes a stored row and may leave them out, but not blank them.
QString missingUpdateControlColumn(const QJsonObject& row)
{
    for (const char* name : { "app_name", "platform", "build_type" }) {
        const QJsonValue v = row.value(QLatin1String(name));
        if (v.isUndefined() && row.contains(QStringLiteral("id")))
            continue;
        if (!v.isString() || v.toString().trimmed().isEmpty())
            return QString::fromLatin1(name);
    }
    return {};
}

#ifdef Q_OS_UNIX
int g_stopPipe[2] = { -1, -1 };

void onStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_stopPipe[1], &byte, 1);
}

/// SIGTERM and Ctrl+C (SIGINT) end the event loop, so the server stops as it would on its own: the write-ahead log
/// goes into the data file and the file alone holds every write. The handler only writes to a pipe; the loop reads it.
void stopCleanlyOnSignals(QCoreApplication& app)
{
    if (::pipe(g_stopPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_stopPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        notifier->setEnabled(false);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = &onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}
#elif defined(Q_OS_WIN)
BOOL WINAPI onConsoleEvent(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    if (event == CTRL_CLOSE_EVENT)
        Sleep(5000); // the process ends when this returns: give the loop time to stop the server
    return TRUE;
}

void stopCleanlyOnSignals(QCoreApplication&)
{
    SetConsoleCtrlHandler(&onConsoleEvent, TRUE);
}
#else
void stopCleanlyOnSignals(QCoreApplication&) { }
#endif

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
        const QString table = parser.value(adminOption);
        if (table == QLatin1String("app_update_control")) {
            if (const QString missing = missingUpdateControlColumn(row.object()); !missing.isEmpty()) {
                std::fprintf(stderr,
                             "corvanta-local-backend: an app_update_control row needs %s: the program finds its row "
                             "by app_name, platform and build_type, and no program matches a row without it\n",
                             qUtf8Printable(missing));
                return 2;
            }
        }
        // A mistyped folder would otherwise become a new, empty one that no server uses.
        const QString dataFile = QDir(options.dataDir).filePath(localbackend::kStoreFileName);
        if (!QFileInfo::exists(dataFile)) {
            std::fprintf(stderr,
                         "corvanta-local-backend: %s holds no data file (backend.sqlite); nothing was written. Give "
                         "--data the folder a server uses (a server started with --data on a new folder makes it).\n",
                         qUtf8Printable(QDir::toNativeSeparators(options.dataDir)));
            return 1;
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
    stopCleanlyOnSignals(app);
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
