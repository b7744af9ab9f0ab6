/*
 * Gives the benchmarks their shared setup and measurement helpers. Application sets the C
 * library's memory handling, a message filter and an offscreen platform before QApplication
 * starts. LocalShop and seedShopFolder write a shop's data folder with an in-process LocalBackend,
 * and ServerProcess then serves that folder from the server executable and signs a SupabaseClient
 * in. The seeding helpers fill memos, items and counter rows for that data, serverMemos builds a
 * fake sales-records backend whose memo ids match seedServerMemos, and scanToMemoLine drives a
 * HomeView from a typed barcode to a painted memo line.
 */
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
#include "dashboard/dashboard_figures.h"
#include "db/final_memo_db.h"
#include "fake_sales_records_backend.h"
#include "local_backend/local_store.h"
#include "platform/clock.h"
#include "platform/freed_memory.h"
#include "platform/preferences.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QSet>

#include <qcorotask.h>

#include <cstdio>
#include <cstdlib>

namespace bench {

namespace {

localbackend::LocalBackend::Options shopOptions(const QString& folder)
{
    localbackend::LocalBackend::Options options;
    // The in-process server keeps its data under <folder>/backend. signIn() later hands the same
    // folder to the server executable.
    options.dataDir = folder + "/backend";
    options.passwordIterations = 1000;
    return options;
}

// Called from Application's base initialiser, so it runs before QApplication's constructor. It
// hands argc back unchanged.
int& prepared(int& argc)
{
    // The program's own setting of the C library's memory, before any thread starts.
    FreedMemory::keepFootprintSmall();
    // Only critical and fatal messages reach stderr; debug, info and warning messages are dropped.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });
    // Lets the benchmarks run without a display unless the environment already names a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return argc;
}

} // namespace

Application::Application(int& argc, char** argv)
    : QApplication(prepared(argc), argv)
{
}

// m_server is built from m_env's path, so m_env must be declared before m_server in the class,
// since members initialise in declaration order.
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
    // Keeps the demo shop's account so signIn() can sign in to it.
    m_shop = m_server.seedDemo();
    return true;
}

backend::SupabaseClient& LocalShop::signIn()
{
    // The in-process server is stopped first, so the server executable takes over the same data
    // folder alone. A failed start ends the whole program.
    m_server.stop();
    m_process = std::make_unique<ServerProcess>();
    if (!m_process->start(QStringLiteral(LOCAL_BACKEND_EXE), m_server.dataDir(), m_shop))
        std::exit(1);
    return *m_process->client();
}

// Valid only after signIn(); m_process is empty before it.
Preferences& LocalShop::prefs()
{
    return m_process->prefs();
}

double LocalShop::serverRssMb() const
{
    // 0 before signIn(), when no server process exists.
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
    // The ratio prints as 0 when the baseline is not positive, instead of dividing by it.
    std::printf("%-*s median %9.3f ms (worst %9.3f) | %-*s %8.3f ms | ratio %6.1fx\n", width, what, m, worst(ms),
                nameWidth, baselineName, baseline, baseline > 0 ? m / baseline : 0.0);
}

// Polls done() while processing events for up to 5 ms each time. It answers false once 60 s pass
// without done() being true.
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
    // One SQLite transaction covers all count saves. fill runs after the defaults, so it can
    // override any field.
    SqliteDb& db = FinalMemoDB::database();
    SqliteTransaction tx(db);
    for (int i = 0; i < count; ++i) {
        FinalMemo m;
        m.uid = owner;
        m.memoId = memoId(i);
        m.displayMemoId = m.memoId;
        m.customerName = QStringLiteral("Customer %1").arg(i % 97);
        // The mobile is "0171" and then i % 1000 padded to seven digits, for example i = 1234
        // gives "01710000234". The totals run from 100 to 149.
        m.customerMobile = QStringLiteral("0171%1").arg(i % 1000, 7, 10, QLatin1Char('0'));
        m.totalPrice = 100 + i % 50;
        m.payable = m.totalPrice;
        m.paid = m.totalPrice;
        fill(i, m);
        FinalMemoDB::saveFinalMemo(m);
    }
    tx.commit();
}

void seedOwnMemos(const QString& owner, int count, const std::function<int(int)>& serial)
{
    const QDateTime now = QDateTime::currentDateTime();
    seedLocalMemos(
        owner, count, [&serial](int i) { return QStringLiteral("OWNER-%1").arg(serial(i), 5, 10, QLatin1Char('0')); },
        [&](int i, FinalMemo& m) {
            m.items = { QVariantMap { { "name", "Napa" },
                                      { "qty", 2 },
                                      { "up", 1.2 },
                                      { "tp", 2.4 },
                                      { "bby", 1.9 },
                                      { "bmp", 2.4 },
                                      { "csp", 2.4 } },
                        QVariantMap { { "name", "Seclo" },
                                      { "qty", 1 },
                                      { "up", 6.0 },
                                      { "tp", 6.0 },
                                      { "bby", 5.1 },
                                      { "bmp", 6.0 },
                                      { "csp", 6.0 } } };
            m.memoDate = now.addSecs(-qint64(serial(i)) * 1800).date().toString(QStringLiteral("yyyy-MM-dd"));
        });
}

void seedServerMemos(localbackend::LocalStore& store, const QString& owner, int count,
                     const std::function<int(int)>& serial, int items)
{
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < count; ++i) {
        const int n = serial(i);
        // Uses the same "USER2-" ids and 30-minute steps as serverMemos(), so both describe the
        // same memos.
        const QString id = QStringLiteral("USER2-%1").arg(n, 5, 10, QLatin1Char('0'));
        const QDateTime at = now.addSecs(-qint64(n) * 1800);
        // Two rows per memo share memo_id, with history_id 0 and 1. Item ids cycle through the
        // bench items, and std::max keeps the modulo defined when items is 0.
        for (int line = 0; line < 2; ++line) {
            store.insertRow("sell_history",
                            { { "woner_uid", owner },
                              { "memo_id", id },
                              { "history_id", QString::number(line) },
                              { "item_id", benchItemId((i * 2 + line) % std::max(1, items)) },
                              { "ans", line == 0 ? "Napa" : "Seclo" },
                              { "aqn", 1 + line },
                              { "bby", 5 },
                              { "bmp", 6 },
                              { "csp", 6 },
                              { "sell_date", at.date().toString(Qt::ISODate) },
                              { "date_time", at.toString(QStringLiteral("dd-MM-yyyy hh:mm AP")) },
                              { "sub_total", 12 },
                              { "payable", 12 },
                              { "paid", 12 },
                              { "due", 0 },
                              { "mobile", QStringLiteral("0181%1").arg(i % 1000, 7, 10, QLatin1Char('0')) },
                              { "customer_name", QStringLiteral("Server customer %1").arg(i % 89) } });
        }
    }
}

void seedBenchItems(localbackend::LocalStore& store, const QString& owner, int items, int stock)
{
    // Needs at least one existing row for the owner, whose columns become the template. Its id is
    // removed so that each copy is inserted without it.
    QJsonObject base = store.select("all_client_data", { { "owner_uid", owner } }).first().toObject();
    base.remove("id");
    for (int i = 0; i < items; ++i) {
        QJsonObject row = base;
        row.insert("item_id", benchItemId(i));
        row.insert("htl", stock);
        row.insert("data", benchItem(i));
        store.insertRow("all_client_data", row);
    }
}

QJsonObject counterRow(const QString& owner, const QString& chart, const QString& key, int seed)
{
    QJsonObject row { { "owner_uid", owner }, { "chart", chart }, { "record_date", key } };
    int i = 0;
    // The eight columns get ((seed * 31 + i * 7) % 997) + 0.25 * i for i = 1 to 8. For example,
    // seed 0 gives cnta 7.25 and cntb 14.5.
    for (const char* column : { "cnta", "cntb", "cntc", "cntd", "cnte", "cntf", "cntg", "cnth" })
        row.insert(column, double((seed * 31 + ++i * 7) % 997) + 0.25 * i);
    return row;
}

int seedCounterDays(localbackend::LocalStore& store, const QString& owner, const QDate& today, int days)
{
    const QStringList charts = DashboardFigures::cardCharts();
    int written = 0;
    // The owner's earlier rows in all four tables are removed first, so the counts written here
    // are the only ones.
    for (const QString& table :
         { "daily_other_record", "month_other_record", "year_other_record", "total_other_record" })
        store.deleteRows(table, { { "owner_uid", owner } });
    QSet<QString> months, years;
    for (int d = 0; d < days; ++d) {
        const QDate day = today.addDays(-d);
        const auto write = [&](const QString& table, const QString& key) {
            for (const QString& chart : charts) {
                store.insertRow(table, counterRow(owner, chart, key, d));
                ++written;
            }
        };
        write("daily_other_record", DashboardFigures::dayKey(day));
        // Days run from today backwards, so each month and year row is written once, from the
        // latest day seen in it.
        if (!months.contains(DashboardFigures::monthKey(day))) {
            months.insert(DashboardFigures::monthKey(day));
            write("month_other_record", DashboardFigures::monthKey(day));
        }
        if (!years.contains(DashboardFigures::yearKey(day))) {
            years.insert(DashboardFigures::yearKey(day));
            write("year_other_record", DashboardFigures::yearKey(day));
        }
    }
    for (const QString& chart : charts) {
        store.insertRow("total_other_record", counterRow(owner, chart, "total", 1));
        ++written;
    }
    store.insertRow("total_other_record", counterRow(owner, "memo_count", "total", 2));
    // The +1 counts the memo_count row. For example, 3 days of one month and year with 2 charts
    // give 6 + 2 + 2 + 2 + 1 = 13.
    return written + 1;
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
        // With instant set, each memo gets a delay of 0 ms. Otherwise the memo has no entry in
        // memoDelayMs.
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
        // A default DemoShop has an empty uid, which is what callers check.
        return {};
    }
    const localbackend::DemoShop shop = seeder.seedDemo();
    localbackend::LocalStore& store = seeder.store();
    // fill runs inside one transaction with the demo shop's uid, and everything it writes is
    // committed together.
    localbackend::LocalStore::Transaction tx(store);
    fill(store, shop.uid);
    tx.commit();
    return shop;
}

localbackend::DemoShop serveShop(ServerProcess& server, const QString& dataDir,
                                 const std::function<void(localbackend::LocalStore&, const QString& owner)>& fill)
{
    localbackend::DemoShop shop
        = seedShopFolder(dataDir, [&fill](localbackend::LocalStore& store, const QString& owner) {
              // An empty fill serves the demo shop as seeded.
              if (fill)
                  fill(store, owner);
          });
    if (shop.uid.isEmpty() || !server.start(QStringLiteral(LOCAL_BACKEND_EXE), dataDir, shop))
        return {};
    return shop;
}

ServerProcess::ServerProcess() = default;

ServerProcess::~ServerProcess()
{
    stop();
}

void ServerProcess::stop()
{
    // The client is dropped first, even when no process runs. The destructor goes through the same
    // path.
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
    // Cleared so that a second start never keeps the url or key of an earlier process.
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
    // Waits for the sign-in synchronously. Success is judged by whether a current user id is set
    // afterwards.
    QCoro::waitFor(m_client->auth().signInWithPassword(shop.email, shop.password));
    if (m_client->auth().currentUserId().isEmpty()) {
        std::fprintf(stderr, "the server refused the sign-in of %s\n", qPrintable(shop.email));
        return false;
    }
    return true;
}

double ServerProcess::rssMb() const
{
    // When no process runs, processId() is 0, the file does not open, and the answer is 0.
    return rssMbOf(QStringLiteral("/proc/%1/status").arg(m_process.processId()));
}

QProcessEnvironment programEnvironment(const QString& home, const ServerProcess& server)
{
    // HOME and the XDG folders point inside home, so the started program keeps its settings and
    // data there. The backend url and key come from the running server.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("CORVANTA_BACKEND_URL", server.url());
    env.insert("CORVANTA_ANON_KEY", server.anonKey());
    return env;
}

bool signInProgram(const QString& home, const ServerProcess& server, const localbackend::DemoShop& shop)
{
    QProcess p;
    p.setProcessEnvironment(programEnvironment(home, server));
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    // Passes the first user name, or an empty string if the shop has none. It succeeds only on a
    // normal exit with code 0 within 60 s.
    p.start(QCoreApplication::applicationDirPath() + "/screenshot_sign_in",
            { shop.email, shop.password, shop.userNames.value(0) });
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

double rssMbOf(const QString& statusFile)
{
    return statusMbOf("VmRSS:", statusFile);
}

double statusMbOf(const QByteArray& field, const QString& statusFile)
{
    QFile f(statusFile);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

QJsonObject benchItem(int i)
{
    // The prefix repeats every 5000 items and the suffix keeps isr distinct; for example, i =
    // 12345 gives "item2345n12345". The barcode adds i to a fixed number, so it also differs for
    // each i.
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
                         // Bought at a fifth below the MRP, as a pharmacy buys.
                         { "sfx", (1 + i % 90) * 0.8 },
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
    // Not padded, for example 7 gives "bench7".
    return QStringLiteral("bench%1").arg(i);
}

CounterParts::CounterParts(const QString& folder, backend::SupabaseClient* client)
    : m_preferences(std::make_unique<Preferences>(folder + QStringLiteral("/counter-prefs.json")))
    , m_memoNotifier(std::make_unique<MemoNotifier>())
    , m_client(client)
{
    // Sets a user name before any view reads these preferences.
    m_preferences->setString(QStringLiteral("username"), QStringLiteral("bench"));
}

CounterParts::~CounterParts() = default;

CounterServices CounterParts::services() const
{
    // The pointers are not owned by the receiver and stay valid only while this CounterParts
    // lives.
    return { m_client, m_preferences.get(), &Clock::real(), m_memoNotifier.get() };
}

void clearMemo(MemoNotifier& memoNotifier)
{
    // Removes every draft row at once, then calls notify() on the notifier passed in.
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
        // An application-wide filter sees every object's events. Returning false lets each paint
        // go ahead.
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

// toDialog must not be null. A code whose dialog never opens is skipped, so the lists can end up
// shorter than rounds times barcodes. Each figure in ms runs from the first Return to the painted
// line, so it includes the time to the dialog.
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
            // The code is typed before the timer starts; only Return and what follows are timed.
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
            // Watching starts just before the quantity is confirmed, so only paints after it
            // count. A line not painted within 10 s is still recorded, at about 10 s.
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
