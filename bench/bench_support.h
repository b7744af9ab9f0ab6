#pragma once

// Set-up and report code shared by the benchmarks: the quiet offscreen application, a local backend with the demo
// shop and a signed-in client, the figure lines, and the event-loop wait.

#include "bench_figures.h"
#include "counter/counter_services.h"

#include "local_backend/local_backend.h"
#include "test_env.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class FakeSalesRecordsBackend;
class Preferences;
class QDate;
struct FinalMemo;
namespace backend {
class SupabaseClient;
}
namespace localbackend {
class LocalStore;
}

class HomeView;
class MemoNotifier;

namespace bench {

/// The benchmark's application: only critical and fatal messages reach stderr, and the platform is offscreen unless
/// QT_QPA_PLATFORM says otherwise.
class Application : public QApplication
{
public:
    Application(int& argc, char** argv);
};

class ServerProcess;

/// The local backend in a folder of its own (a TestEnv) with its demo shop (cheap password hashing; reads capped at
/// 1,000 rows, as the hosted service caps them). Seed the store through server() between start() and signIn();
/// signIn() hands the folder to the server executable in a process of its own, as a shop runs it, and the client
/// is the app's own from then on (server() is then stopped).
class LocalShop
{
public:
    LocalShop();
    ~LocalShop();

    /// Starts the server and seeds the demo shop; false (with the reason printed) when it did not start.
    bool start();
    /// A client for the server executable, signed in as the demo shop's owner; the program stops when the
    /// executable does not start or refuses the sign-in.
    backend::SupabaseClient& signIn();

    /// The in-process server that seeds the folder, until signIn().
    localbackend::LocalBackend& server() { return m_server; }
    const localbackend::DemoShop& shop() const { return m_shop; }
    /// The store the client keeps its session in (from signIn() on), for the pages a benchmark builds.
    Preferences& prefs();
    /// The server executable's resident memory (from signIn() on).
    double serverRssMb() const;

private:
    TestEnv m_env;
    localbackend::LocalBackend m_server;
    localbackend::DemoShop m_shop;
    std::unique_ptr<ServerProcess> m_process;
};

/// A data folder holding the demo shop, written by a server of this process that is gone when this returns, so
/// that a server of another process can hold the folder; `fill` adds rows in one transaction. An empty uid
/// when the folder could not be written.
localbackend::DemoShop seedShopFolder(const QString& dataDir,
                                      const std::function<void(localbackend::LocalStore&, const QString& owner)>& fill);

/// A data folder at `dataDir` seeded with the demo shop (and `fill`'s rows, as seedShopFolder), served by the
/// local backend's executable in `server`, signed in as the shop's owner; an empty uid (the reason printed) when
/// either failed.
localbackend::DemoShop serveShop(ServerProcess& server, const QString& dataDir,
                                 const std::function<void(localbackend::LocalStore&, const QString& owner)>& fill = {});

/// The local backend's executable serving a data folder in a process of its own, as a shop runs it, and the
/// program's client signed in to it.
class ServerProcess
{
public:
    ServerProcess();
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    /// Starts `executable` on `dataDir` and signs in as `shop`'s owner; false (with the reason printed) when either
    /// failed.
    bool start(const QString& executable, const QString& dataDir, const localbackend::DemoShop& shop);
    backend::SupabaseClient* client() const { return m_client.get(); }
    double rssMb() const;
    QString url() const { return m_url; }
    QString anonKey() const { return m_anonKey; }
    Preferences& prefs() const { return *m_prefs; }
    /// Stops the server and waits until it is gone.
    void stop();

private:
    QProcess m_process;
    QString m_url;
    QString m_anonKey;
    std::unique_ptr<Preferences> m_prefs;
    std::unique_ptr<backend::SupabaseClient> m_client;
};

/// The environment of the program (corvanta-tavo) started by a benchmark: its own home folder, where its session is
/// kept, and `server` to ask.
QProcessEnvironment programEnvironment(const QString& home, const ServerProcess& server);
/// Keeps a signed-in session of `shop`'s owner in `home` as the sign-in page does (with the screenshot_sign_in tool
/// beside the benchmark), for the program started there; false when it could not.
bool signInProgram(const QString& home, const ServerProcess& server, const localbackend::DemoShop& shop);

/// "<what> median <ms> ms (worst <ms>)", `what` padded to `width`.
void printFigure(const char* what, const QList<double>& ms, int width = 46);
/// The same figure beside a baseline and their ratio; the baseline's name padded to `nameWidth`.
void printAgainst(const char* what, const QList<double>& ms, const char* baselineName, double baseline, int width,
                  int nameWidth);

inline double msSince(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

/// The longest time the event loop went without serving a 1 ms timer between start() and longest(): the largest pause
/// a user would see between two repaints while the measured step runs.
class PauseMeter
{
public:
    PauseMeter()
    {
        m_timer.setInterval(1);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, msSince(m_sinceTick));
            m_sinceTick.restart();
        });
    }
    void start()
    {
        m_longest = 0;
        m_sinceTick.start();
        m_timer.start();
    }
    /// Stops and answers the longest pause in ms, counting the time since the last tick.
    double longest()
    {
        m_timer.stop();
        return std::max(m_longest, msSince(m_sinceTick));
    }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    double m_longest = 0;
};

/// Runs the event loop until `done` holds; false after 60 s.
/// The resident memory of a process in MB, from its /proc status file.
double rssMbOf(const QString& statusFile = QStringLiteral("/proc/self/status"));
/// A size of a process's /proc status file in MB: `field` is its name with the colon ("VmHWM:" the peak resident).
double statusMbOf(const QByteArray& field, const QString& statusFile = QStringLiteral("/proc/self/status"));

/// The item record of bench item i: search key "item<i mod 5000, 4 digits>n<i>", so "ite" matches every item,
/// "item0" a fifth of them and "item0042" twenty; the barcode is 13 digits beginning with 8942200.
QJsonObject benchItem(int i);
QString benchItemId(int i);

/// What a bench's counter is built over: a preference file in `folder` naming the staff user "bench", a memo signal
/// of its own and the real clock, with `client`.
class CounterParts
{
public:
    CounterParts(const QString& folder, backend::SupabaseClient* client);
    ~CounterParts();
    CounterServices services() const;
    MemoNotifier& memoNotifier() const { return *m_memoNotifier; }

private:
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<MemoNotifier> m_memoNotifier;
    backend::SupabaseClient* m_client;
};

/// Empties the counter's memo draft and tells the open memo panels through `memoNotifier`.
void clearMemo(MemoNotifier& memoNotifier);

/// Milliseconds from Enter after each typed barcode until the counter's memo has painted its line (SALE by Enter in the
/// quantity), `rounds` times over; `toDialog` gets the part up to the sale dialog. `memoNotifier` is the counter's.
/// With the counter's `memoPreferences`, each scan is the first line of a new memo, as Save & New leaves it (no
/// sale date or running mode kept); without, every scan after the first adds to a memo already dated. Each scan's
/// keystrokes start `spacingMs` after the last line was painted (a scanner's spacing is a few hundred ms).
QList<double> scanToMemoLine(HomeView& view, MemoNotifier& memoNotifier, const QStringList& barcodes, int rounds,
                             QList<double>* toDialog, Preferences* memoPreferences = nullptr, int spacingMs = 5);

bool spinUntil(const std::function<bool()>& done);

/// Saves `count` memos of `owner` in this computer's store in one transaction: memo `i` has the id `memoId(i)`,
/// one of 97 customers, a total of 100 to 149 paid in full; `fill` gives it its items and date.
void seedLocalMemos(const QString& owner, int count, const std::function<QString(int)>& memoId,
                    const std::function<void(int, FinalMemo&)>& fill);

/// Saves `count` memos of `owner` in this computer's store as the counter saves a two-line sale (Napa and Seclo):
/// memo `i` is "OWNER-<serial(i), 5 digits>", dated serial(i) half hours back from now.
void seedOwnMemos(const QString& owner, int count, const std::function<int(int)>& serial);

/// `count` memos saved on the server only, two lines each as the counter's sale saves them: memo `i` is
/// "USER2-<serial(i), 5 digits>", made serial(i) half hours ago, its lines selling bench items (benchItemId) below
/// `items`.
void seedServerMemos(localbackend::LocalStore& store, const QString& owner, int count,
                     const std::function<int(int)>& serial, int items);

/// Adds bench items 0 .. `items` - 1 (benchItem) to `owner`'s items, each made on the demo shop's first item row
/// and holding `stock` units.
void seedBenchItems(localbackend::LocalStore& store, const QString& owner, int items, int stock = 1000);

/// A counter table's row of `chart` for the period `key`, its eight figures made from `seed`.
QJsonObject counterRow(const QString& owner, const QString& chart, const QString& key, int seed);

/// `days` days back from `today` of the counter tables' rows of every kind the dashboard reads (each day, month and
/// year of them, and all time), in place of the account's own; answers the rows written.
int seedCounterDays(localbackend::LocalStore& store, const QString& owner, const QDate& today, int days);

/// A sales records backend of `owner` with `count` server-only memos: memo `i` is "USER2-<serial(i)>", made
/// serial(i) half hours ago. With `instant`, their downloads answer at once.
std::shared_ptr<FakeSalesRecordsBackend> serverMemos(const QString& owner, int count,
                                                     const std::function<int(int)>& serial, bool instant);

} // namespace bench
