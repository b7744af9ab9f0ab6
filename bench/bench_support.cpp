#include "bench_support.h"
#include "db/memo_db.h"
#include "db/memo_notifier.h"
#include "views/counter/home_view.h"
#include "views/widgets/memo_blank_panel.h"
#include "views/widgets/sale_dialog_panel.h"
#include <QFrame>
#include <QLineEdit>
#include <QTest>

#include <QFile>

#include "backend/supabase_client.h"
#include "common/sqlite_db.h"
#include "db/final_memo_db.h"
#include "fake_sales_records_backend.h"
#include "local_backend/local_store.h"
#include "platform/clock.h"
#include "platform/preferences.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>

#include <qcorotask.h>

#include <cstdio>
#include <cstdlib>

namespace bench {

namespace {

localbackend::LocalBackend::Options shopOptions(const QString& folder)
{
    localbackend::LocalBackend::Options options;
    options.dataDir = folder + "/backend";
    options.passwordIterations = 1000;
    return options;
}

int& prepared(int& argc)
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return argc;
}

} // namespace

Application::Application(int& argc, char** argv)
    : QApplication(prepared(argc), argv)
{
}

LocalShop::LocalShop()
    : m_server(shopOptions(m_env.path()))
{
}

LocalShop::~LocalShop() = default;

bool LocalShop::start()
{
    QString error;
    if (!m_server.start(&error)) {
        std::printf("local backend did not start: %s\n", qPrintable(error));
        return false;
    }
    m_shop = m_server.seedDemo();
    return true;
}

backend::SupabaseClient& LocalShop::signIn()
{
    m_server.stop();
    m_process = std::make_unique<ServerProcess>();
    if (!m_process->start(QStringLiteral(LOCAL_BACKEND_EXE), m_server.dataDir(), m_shop))
        std::exit(1);
    return *m_process->client();
}

Preferences& LocalShop::prefs()
{
    return m_process->prefs();
}

double LocalShop::serverRssMb() const
{
    return m_process ? m_process->rssMb() : 0;
}

void printFigure(const char* what, const QList<double>& ms, int width)
{
    std::printf("%-*s median %9.3f ms (worst %9.3f)\n", width, what, median(ms), worst(ms));
}

void printAgainst(const char* what, const QList<double>& ms, const char* baselineName, double baseline, int width,
                  int nameWidth)
{
    const double m = median(ms);
    std::printf("%-*s median %9.3f ms (worst %9.3f) | %-*s %8.3f ms | ratio %6.1fx\n", width, what, m, worst(ms),
                nameWidth, baselineName, baseline, baseline > 0 ? m / baseline : 0.0);
}

bool spinUntil(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void seedLocalMemos(const QString& owner, int count, const std::function<QString(int)>& memoId,
                    const std::function<void(int, FinalMemo&)>& fill)
{
    SqliteDb& db = FinalMemoDB::database();
    SqliteTransaction tx(db);
    for (int i = 0; i < count; ++i) {
        FinalMemo m;
        m.uid = owner;
        m.memoId = memoId(i);
        m.displayMemoId = m.memoId;
        m.customerName = QStringLiteral("Customer %1").arg(i % 97);
        m.customerMobile = QStringLiteral("0171%1").arg(i % 1000, 7, 10, QLatin1Char('0'));
        m.totalPrice = 100 + i % 50;
        m.payable = m.totalPrice;
        m.paid = m.totalPrice;
        fill(i, m);
        FinalMemoDB::saveFinalMemo(m);
    }
    tx.commit();
}

std::shared_ptr<FakeSalesRecordsBackend> serverMemos(const QString& owner, int count,
                                                     const std::function<int(int)>& serial, bool instant)
{
    auto backend = std::make_shared<FakeSalesRecordsBackend>();
    backend->owner = owner;
    QJsonArray headers;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < count; ++i) {
        const int n = serial(i);
        const QString id = QStringLiteral("USER2-%1").arg(n, 5, 10, QLatin1Char('0'));
        const QString at = now.addSecs(-qint64(n) * 1800).toString(Qt::ISODate);
        headers.append(FakeSalesRecordsBackend::header(id, at));
        backend->memos.insert(id, FakeSalesRecordsBackend::memo(at));
        if (instant)
            backend->memoDelayMs.insert(id, 0);
    }
    backend->headers = headers;
    return backend;
}

localbackend::DemoShop seedShopFolder(const QString& dataDir,
                                      const std::function<void(localbackend::LocalStore&, const QString& owner)>& fill)
{
    localbackend::LocalBackend::Options options;
    options.dataDir = dataDir;
    localbackend::LocalBackend seeder(options);
    QString error;
    if (!seeder.start(&error)) {
        std::printf("local backend did not start: %s\n", qPrintable(error));
        return {};
    }
    const localbackend::DemoShop shop = seeder.seedDemo();
    localbackend::LocalStore& store = seeder.store();
    localbackend::LocalStore::Transaction tx(store);
    fill(store, shop.uid);
    tx.commit();
    return shop;
}

ServerProcess::ServerProcess() = default;

ServerProcess::~ServerProcess()
{
    stop();
}

void ServerProcess::stop()
{
    m_client.reset();
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    m_process.waitForFinished(5000);
}

bool ServerProcess::start(const QString& executable, const QString& dataDir, const localbackend::DemoShop& shop)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(executable, { "--data", dataDir, "--port", "0" });
    if (!m_process.waitForStarted(10000)) {
        std::fprintf(stderr, "the server %s did not start\n", qPrintable(executable));
        return false;
    }
    QString& url = m_url;
    QString& anonKey = m_anonKey;
    url.clear();
    anonKey.clear();
    while (url.isEmpty() || anonKey.isEmpty()) {
        if (!m_process.canReadLine() && !m_process.waitForReadyRead(60000)) {
            std::fprintf(stderr, "the server %s did not say where it listens\n", qPrintable(executable));
            return false;
        }
        while (m_process.canReadLine()) {
            const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
            if (line.startsWith("url: "))
                url = line.mid(5);
            else if (line.startsWith("anon key: "))
                anonKey = line.mid(10);
        }
    }
    m_prefs = std::make_unique<Preferences>(dataDir + "/client-prefs.json");
    m_client = std::make_unique<backend::SupabaseClient>(url, anonKey, m_prefs.get());
    QCoro::waitFor(m_client->auth().signInWithPassword(shop.email, shop.password));
    if (m_client->auth().currentUserId().isEmpty()) {
        std::fprintf(stderr, "the server refused the sign-in of %s\n", qPrintable(shop.email));
        return false;
    }
    return true;
}

double ServerProcess::rssMb() const
{
    return rssMbOf(QStringLiteral("/proc/%1/status").arg(m_process.processId()));
}

double rssMbOf(const QString& statusFile)
{
    QFile f(statusFile);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

QJsonObject benchItem(int i)
{
    const QString isr = QStringLiteral("item%1n%2").arg(i % 5000, 4, 10, QChar(u'0')).arg(i);
    return QJsonObject { { "isr", isr },
                         { "ans", QStringLiteral("Item %1").arg(i) },
                         { "str", "500 mg" },
                         { "bfs", "Tablet" },
                         { "siz", "10x10" },
                         { "unt", "pcs" },
                         { "bbg", "Bench Pharmaceuticals Ltd." },
                         { "bgn", "Benchamol" },
                         { "dpr", 1 + i % 90 },
                         { "sfx", 0.8 + i % 70 },
                         { "cdt", "2030-12-31" },
                         { "hal", 10 },
                         { "min_sell", 1 },
                         { "locat", "Z9" },
                         { "cat", "Medicine" },
                         { "details", "Benchamol 500 mg" },
                         { "barcode", QString::number(8942200000000LL + i) } };
}

QString benchItemId(int i)
{
    return QStringLiteral("bench%1").arg(i);
}

CounterParts::CounterParts(const QString& folder, backend::SupabaseClient* client)
    : m_preferences(std::make_unique<Preferences>(folder + QStringLiteral("/counter-prefs.json")))
    , m_memoNotifier(std::make_unique<MemoNotifier>())
    , m_client(client)
{
    m_preferences->setString(QStringLiteral("username"), QStringLiteral("bench"));
}

CounterParts::~CounterParts() = default;

CounterServices CounterParts::services() const
{
    return { m_client, m_preferences.get(), &Clock::real(), m_memoNotifier.get() };
}

void clearMemo(MemoNotifier& memoNotifier)
{
    MemoDB::database().exec(QStringLiteral("DELETE FROM memo_draft"));
    memoNotifier.notify();
}

namespace {

/// Notes the first paint of a widget with the given object name anywhere in the application.
struct PaintWatch : QObject
{
    explicit PaintWatch(QString name)
        : m_name(std::move(name))
    {
        qApp->installEventFilter(this);
    }
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->objectName() == m_name)
            seen = true;
        return false;
    }
    bool seen = false;

private:
    QString m_name;
};

} // namespace

QList<double> scanToMemoLine(HomeView& view, MemoNotifier& memoNotifier, const QStringList& barcodes, int rounds,
                             QList<double>* toDialog, Preferences* memoPreferences, int spacingMs)
{
    auto* search = view.findChild<QLineEdit*>("searchBox");
    QList<double> ms;
    for (int r = 0; r < rounds; ++r) {
        for (const QString& code : barcodes) {
            clearMemo(memoNotifier);
            if (memoPreferences)
                memoPreferences->removeAll({ QStringLiteral("memo_sell_date"), QStringLiteral("memo_running_mode") });
            search->clear();
            QTest::qWait(spacingMs);
            QTest::keyClicks(search, code);
            QElapsedTimer t;
            t.start();
            QTest::keyClick(search, Qt::Key_Return);
            // The window's thread waits as it does in a shop, asleep until an event comes.
            while (!view.saleDialog() && t.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            if (!view.saleDialog()) {
                std::printf("   %s: no sale dialog\n", qPrintable(code));
                continue;
            }
            *toDialog << bench::msSince(t);
            auto* qty = view.saleDialog()->findChild<QLineEdit*>("qtyInput");
            PaintWatch painted(QStringLiteral("memoLine"));
            QTest::keyClick(qty, Qt::Key_Return);
            // Until the line is on screen: made, laid out and painted.
            while (!painted.seen && t.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            ms << bench::msSince(t);
        }
    }
    clearMemo(memoNotifier);
    return ms;
}

} // namespace bench
