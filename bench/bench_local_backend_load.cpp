// Load figures of the local backend executable over a large shop: requests per second and p50/p99
// per kind while many clients, each signed in once, mix counter item searches, one-item reads and three-line
// sales; one client alone for the plain latencies; fifteen readers beside one client selling (each sale changing
// stock), against the same readers alone; a cheap read while clients loop wrong passwords;
// and the server's memory. Not a test: it prints figures.
//
//   bench_local_backend_load [--duration S] [--clients N] [--items N] [--history N]

#include "local_backend/local_backend.h"
#include "local_backend/local_store.h"
#include "test_env.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

namespace {

// The one account seeded below; every sign-in of the load uses this address, and the
// wrong-password clients send it with another password.
const QString kEmail = QStringLiteral("load@example.com");
const QString kPassword = QStringLiteral("load-pass-123");
const char* const kSyllables[] = { "na", "pa", "se", "lo", "ma", "ri", "to", "ce", "fi", "xo",
                                   "du", "ka", "be", "mi", "zo", "ra", "vi", "go", "te", "hu" };

// Three syllables chosen from the digits of i in base 20, then the number itself. For example, i =
// 421 gives indexes 421 % 20 = 1, 21 % 20 = 1 and 1, so the name is "papapa421". The number suffix
// keeps names unique, and the first three to five letters that the search types are shared by many
// items.
QString itemName(int i)
{
    return QString::fromLatin1(kSyllables[i % 20]) + kSyllables[(i / 20) % 20] + kSyllables[(i / 400) % 20]
        + QString::number(i);
}

// The backend executable as a child process, with the URL and anon key it prints on start-up.
struct Server
{
    QProcess process;
    QString url;
    QString anonKey;
};

// Port 0 leaves the choice of port to the server, so the URL is only known from the "url: " line
// it prints. The loop reads its standard output line by line until both that line and the "anon
// key: " line have appeared. It gives up after 10 s without a start or 30 s without output. The
// server's error channel goes straight to this program's stderr.
bool startServer(Server& s, const QString& dataDir)
{
    s.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    s.process.start(QStringLiteral(LOCAL_BACKEND_EXE), { "--data", dataDir, "--port", "0" });
    if (!s.process.waitForStarted(10000))
        return false;
    while (s.url.isEmpty() || s.anonKey.isEmpty()) {
        // Lines already buffered are read first; the wait only happens when no whole line is
        // ready.
        if (!s.process.canReadLine() && !s.process.waitForReadyRead(30000))
            return false;
        while (s.process.canReadLine()) {
            const QString line = QString::fromUtf8(s.process.readLine()).trimmed();
            if (line.startsWith("url: "))
                s.url = line.mid(5);
            else if (line.startsWith("anon key: "))
                s.anonKey = line.mid(10);
        }
    }
    return true;
}

// Reads the Linux /proc status file of a process and returns the first number after the field
// name. For example, a line "VmRSS:   12345 kB" gives 12345. It returns -1 when the file cannot be
// opened or the field is absent.
qint64 procStatus(qint64 pid, const char* field)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// When withToken is false, the anon key is sent as the bearer in place of a session token.
struct Request
{
    QByteArray method;
    QString path;
    QByteArray body;
    bool withToken = true;
};

using Stats = std::map<QString, QList<double>>;

// Nearest-rank percentile on a sorted copy: index floor(p × n), clamped to the last element. For
// 200 values, p = 0.99 picks index 198 and p = 0.5 picks index 100. An empty list gives 0.
double percentile(QList<double> v, double p)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.at(std::min<qsizetype>(v.size() - 1, static_cast<qsizetype>(p * v.size())));
}

// The std::map orders rows by kind name. Rates are each kind's count over the same seconds. Counts
// hold only calls that were accepted, or expected refusals; errors are listed beside them and left
// out of the "all" total.
void print(const char* title, const Stats& stats, double seconds, const QHash<QString, int>& errors)
{
    std::printf("\n%s\n  %-16s %8s %9s %9s %9s %7s\n", title, "kind", "count", "req/s", "p50 ms", "p99 ms", "errors");
    qsizetype total = 0;
    for (const auto& [kind, ms] : stats) {
        total += ms.size();
        std::printf("  %-16s %8lld %9.1f %9.2f %9.2f %7d\n", qPrintable(kind), static_cast<long long>(ms.size()),
                    ms.size() / seconds, percentile(ms, 0.5), percentile(ms, 0.99), errors.value(kind));
    }
    std::printf("  %-16s %8lld %9.1f\n", "all", static_cast<long long>(total), total / seconds);
}

/// One step a client times: a request, or the calls of one sale in order (its lines' stock, then its memo).
using Steps = QList<Request>;

// A client that keeps exactly one step sequence in flight. Each finished reply either sends the
// sequence's next request or picks a new sequence. All clients of one run share the stats and
// error tables by reference, and all run on the one thread's event loop.
class Client : public QObject
{
public:
    using Pick = std::function<QPair<QString, Steps>()>;
    // The server, stats and errors are held by reference, so they must outlive the client.
    Client(const Server& server, const QString& token, Pick pick, Stats& stats, QHash<QString, int>& errors)
        : m_server(server)
        , m_token(token)
        , m_pick(std::move(pick))
        , m_stats(stats)
        , m_errors(errors)
    {
    }
    // The flag is read before every pick. Clearing it lets the request in flight finish, but no
    // new one starts.
    void run(const bool& running)
    {
        m_running = &running;
        next();
    }
    // Requests sent and not yet finished; runLoad waits for this to reach zero before printing.
    int inFlight = 0;

private:
    void next()
    {
        if (!*m_running)
            return;
        const auto [kind, steps] = m_pick();
        QElapsedTimer timer;
        timer.start();
        send(kind, steps, 0, timer);
    }
    // The timer is passed by value into each reply handler, so a sale's four requests are timed as
    // one step, from the first send to the last answer.
    void send(const QString& kind, const Steps& steps, qsizetype at, QElapsedTimer timer)
    {
        const Request& r = steps.at(at);
        QNetworkRequest request(QUrl(m_server.url + r.path));
        request.setRawHeader("apikey", m_server.anonKey.toLatin1());
        request.setRawHeader("Authorization", "Bearer " + (r.withToken ? m_token : m_server.anonKey).toLatin1());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        // sendCustomRequest carries the method given in the Request, so GET and POST go through
        // the same path.
        QNetworkReply* reply = m_net.sendCustomRequest(request, r.method, r.body);
        ++inFlight;
        connect(reply, &QNetworkReply::finished, this, [this, reply, timer, kind, steps, at] {
            --inFlight;
            const double ms = timer.nsecsElapsed() / 1e6;
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QByteArray body = reply->readAll();
            reply->deleteLater();
            // For the wrong-password kind a 4xx answer is the expected outcome, so it is counted
            // as a figure rather than an error.
            const bool expectedRefusal = kind == QLatin1String("wrong password") && status >= 400 && status < 500;
            // A sequence moves on only after a 2xx answer; a refusal at any step ends it and
            // counts one error for its kind.
            if (status >= 200 && status < 300 && at + 1 < steps.size()) {
                send(kind, steps, at + 1, timer);
                return;
            }
            if ((status >= 200 && status < 300) || expectedRefusal) {
                m_stats[kind].append(ms);
                // A client that signed in goes on with its own session.
                if (kind == QLatin1String("sign-in") && status >= 200 && status < 300) {
                    const QString token
                        = QJsonDocument::fromJson(body).object().value(QStringLiteral("access_token")).toString();
                    if (!token.isEmpty())
                        m_token = token;
                }
            } else {
                ++m_errors[kind];
                // Only the first refusal's text is kept; runLoad stops the program when it finds
                // one.
                if (firstRefusal.isEmpty())
                    firstRefusal = QStringLiteral("%1 (%2): HTTP %3 %4")
                                       .arg(kind, steps.at(at).path)
                                       .arg(status)
                                       .arg(QString::fromUtf8(body.left(300)));
            }
            // The next pick follows whatever the outcome, so a client keeps going until the
            // running flag is cleared.
            next();
        });
    }

public:
    QString firstRefusal;

private:
    const Server& m_server;
    QString m_token;
    Pick m_pick;
    Stats& m_stats;
    QHash<QString, int>& m_errors;
    QNetworkAccessManager m_net;
    const bool* m_running = nullptr;
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    // Defaults: 30 s of mixed load, 16 clients, 100000 items and 100000 foreign sale lines. toInt
    // turns an unreadable value into 0.
    const QCommandLineOption durationOpt("duration", "Seconds of the mixed load.", "S", "30");
    const QCommandLineOption clientsOpt("clients", "Clients of the mixed load.", "N", "16");
    const QCommandLineOption itemsOpt("items", "Items of the shop.", "N", "100000");
    const QCommandLineOption historyOpt("history", "Sale lines of other shops.", "N", "100000");
    parser.addOptions({ durationOpt, clientsOpt, itemsOpt, historyOpt });
    parser.process(app);
    const int duration = parser.value(durationOpt).toInt();
    const int clients = parser.value(clientsOpt).toInt();
    const int items = parser.value(itemsOpt).toInt();
    const int history = parser.value(historyOpt).toInt();

    TestEnv env;
    const QString dataDir = env.path() + "/backend";
    QString uid;
    {
        // Seeded in-process with the server's own rights, then served by the executable.
        localbackend::LocalBackend::Options options;
        options.dataDir = dataDir;
        localbackend::LocalBackend seeder(options);
        if (!seeder.start())
            return 1;
        // The returned uid becomes the owner of every seeded item and stock row.
        uid = seeder.createUser(kEmail, kPassword);
        QElapsedTimer t;
        t.start();
        localbackend::LocalStore& store = seeder.store();
        // All inserts below go into this one transaction, committed at the end of the block.
        localbackend::LocalStore::Transaction tx(store);
        for (int i = 0; i < items; ++i) {
            const QString name = itemName(i);
            store.insertRow("all_client_data",
                            { { "owner_uid", uid },
                              { "item_id", QStringLiteral("item%1").arg(i, 6, 10, QLatin1Char('0')) },
                              // The three items every memo of the load sells hold stock for all of them.
                              { "htl", i < 3 ? 1000000 : i % 50 },
                              { "jfx", "Beximco" },
                              { "data",
                                QJsonObject { { "isr", name },
                                              { "ans", name.toUpper() },
                                              { "barcode", QStringLiteral("89%1").arg(i, 11, 10, QLatin1Char('0')) },
                                              { "dpr", 1 + i % 100 },
                                              { "stk", i % 37 } } } });
        }
        // Sale lines of 50 other owners, three lines to a memo. For example, i = 0 to 2 form memo
        // F-0 with history ids 0, 1 and 2. All of them are for item000001.
        for (int i = 0; i < history; ++i) {
            store.insertRow("sell_history",
                            { { "woner_uid", QStringLiteral("foreign-%1").arg(i % 50) },
                              { "memo_id", QStringLiteral("F-%1").arg(i / 3) },
                              { "history_id", QString::number(i % 3) },
                              { "item_id", "item000001" },
                              { "aqn", 1 },
                              { "csp", 10 } });
        }
        // What the counters' sales took of the three items the memos below list.
        for (int l = 0; l < 3; ++l)
            store.insertRow("open_sale_qty",
                            { { "owner_uid", uid },
                              { "item_id", QStringLiteral("item%1").arg(l, 6, 10, QLatin1Char('0')) },
                              { "qty", 1e8 } });
        tx.commit();
        std::printf("seeded %d items and %d foreign sale lines in %.1f s\n", items, history, t.elapsed() / 1000.0);
    }

    Server server;
    if (!startServer(server, dataDir)) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    // Every blocking call below shares this manager; each client of the loads has its own.
    QNetworkAccessManager net; // one kept-alive connection, as a client holds it
    // Sends one request and runs a local event loop until it finishes. An empty token sends the
    // anon key as the bearer. The status is written only when a pointer is given.
    const auto call = [&](const Request& r, const QString& token, int* status = nullptr) {
        QNetworkRequest request(QUrl(server.url + r.path));
        request.setRawHeader("apikey", server.anonKey.toLatin1());
        request.setRawHeader("Authorization", "Bearer " + (token.isEmpty() ? server.anonKey : token).toLatin1());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        QNetworkReply* reply = net.sendCustomRequest(request, r.method, r.body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        if (status)
            *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        return body;
    };
    const QByteArray signInBody
        = QJsonDocument(QJsonObject { { "email", kEmail }, { "password", kPassword } }).toJson(QJsonDocument::Compact);
    const Request signIn { "POST", "/auth/v1/token?grant_type=password", signInBody, false };
    // Signed in with an empty token, so the bearer is the anon key.
    const QString token = QJsonDocument::fromJson(call(signIn, {})).object().value("access_token").toString();
    if (token.isEmpty()) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }

    // The fixed seed makes the drawn numbers repeat from run to run. In the concurrent loads,
    // which client gets which number depends on the order in which replies arrive.
    QRandomGenerator random(42);
    // Shared by all sales of every load, so memo ids L-1, L-2 and so on never repeat within a run.
    int memoCounter = 0;
    const auto search = [&] {
        // As the counter asks: the owner's items whose name or barcode starts with what was typed.
        const int i = random.bounded(items);
        // bounded(3) gives 0 to 2, so three to five characters are typed. For example, "papapa421"
        // gives "pap", "papa" or "papap".
        const QString typed = itemName(i).left(3 + random.bounded(3));
        QUrlQuery q;
        q.addQueryItem("select", "item_id,htl,jfx,updated_at,data");
        q.addQueryItem("owner_uid", "eq." + uid);
        q.addQueryItem("or", QStringLiteral("(data->>isr.ilike.%1%,data->>barcode.ilike.%1%)").arg(typed));
        q.addQueryItem("limit", "10");
        return Request { "GET", "/rest/v1/all_client_data?" + q.query(QUrl::FullyEncoded), {}, true };
    };
    const auto readOne = [&] {
        const QString id = QStringLiteral("item%1").arg(random.bounded(items), 6, 10, QLatin1Char('0'));
        return Request { "GET",
                         "/rest/v1/all_client_data?select=item_id,htl,jfx,data&owner_uid=eq." + uid + "&item_id=eq."
                             + id + "&limit=1",
                         {},
                         true };
    };
    // Four requests in order: a process_sell_transaction for each of item000000 to item000002,
    // then one memo of those three lines at 10 each, with a subtotal, payable and paid of 30.
    const auto sale = [&] {
        // As the counter sells: each line's stock taken, then the memo saved with those lines.
        Steps steps;
        for (int l = 0; l < 3; ++l) {
            const QJsonObject take { { "p_item_id", QStringLiteral("item%1").arg(l, 6, 10, QLatin1Char('0')) },
                                     { "p_name", itemName(l) },
                                     { "p_qty", 1 } };
            steps.append(Request { "POST", "/rest/v1/rpc/process_sell_transaction",
                                   QJsonDocument(take).toJson(QJsonDocument::Compact), true });
        }
        QJsonArray lines;
        for (int l = 0; l < 3; ++l)
            lines.append(QJsonObject { { "item_id", QStringLiteral("item%1").arg(l, 6, 10, QLatin1Char('0')) },
                                       { "history_id", QString::number(l) },
                                       { "sell_date", "2025-03-04" },
                                       { "name", itemName(l) },
                                       { "qty", 1 },
                                       { "bby", 8 },
                                       { "bmp", 10 },
                                       { "csp", 10 } });
        const QJsonObject args { { "p_items", lines },  { "p_memo_id", QStringLiteral("L-%1").arg(++memoCounter) },
                                 { "p_sub_total", 30 }, { "p_disc", 0 },
                                 { "p_prev_due", 0 },   { "p_payable", 30 },
                                 { "p_paid", 30 },      { "p_due", 0 } };
        steps.append(Request { "POST", "/rest/v1/rpc/save_sell_history_and_memo",
                               QJsonDocument(args).toJson(QJsonDocument::Compact), true });
        return steps;
    };
    const auto one = [](const Request& r) { return Steps { r }; };

    // One client alone: the plain latency of each kind.
    {
        Stats stats;
        QHash<QString, int> errors;
        QElapsedTimer t;
        t.start();
        // 300 rounds of the three kinds, one request at a time, so the table has 300 of each. A
        // sale's figure covers all four of its requests.
        for (int i = 0; i < 300; ++i) {
            for (const auto& [kind, make] : std::initializer_list<std::pair<QString, std::function<Steps()>>> {
                     { "item search", [&] { return one(search()); } },
                     { "one-item read", [&] { return one(readOne()); } },
                     { "3-line sale", sale } }) {
                QElapsedTimer timer;
                timer.start();
                for (const Request& step : make()) {
                    int status = 0;
                    const QByteArray body = call(step, token, &status);
                    if (status < 200 || status >= 300) {
                        std::fprintf(stderr, "the server refused %s (%s): HTTP %d %s\n", qPrintable(kind),
                                     qPrintable(step.path), status, body.left(300).constData());
                        // With one client, any refusal ends the program, so the error column of
                        // this table stays empty.
                        return 3;
                    }
                }
                stats[kind].append(timer.nsecsElapsed() / 1e6);
            }
        }
        print("one client, one request at a time", stats, t.elapsed() / 1000.0, errors);
    }

    // Runs one load: one client per pick, started together, stopped after the given seconds. The
    // rate uses the time up to the stop, while replies that finish during the drain still add
    // their figures.
    const auto runLoad = [&](const char* title, int seconds, const QList<Client::Pick>& picks) {
        Stats stats;
        QHash<QString, int> errors;
        bool running = true;
        // Clients are QObjects, which cannot be copied or moved, so they live behind unique_ptr.
        std::vector<std::unique_ptr<Client>> all;
        for (const Client::Pick& pick : picks)
            all.push_back(std::make_unique<Client>(server, token, pick, stats, errors));
        QElapsedTimer t;
        t.start();
        for (auto& c : all)
            c->run(running);
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        running = false;
        const double elapsed = t.elapsed() / 1000.0;
        // The event loop keeps being processed, 50 ms at most per pass, until every client's last
        // reply is in.
        while (std::any_of(all.begin(), all.end(), [](const auto& c) { return c->inFlight > 0; }))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        print(title, stats, elapsed, errors);
        // A figure taken while the server refused some of the calls measures something else: stop.
        for (const auto& c : all) {
            if (!c->firstRefusal.isEmpty()) {
                std::fprintf(stderr, "\nthe server refused a call of the load: %s\n", qPrintable(c->firstRefusal));
                // The server process is killed before exiting, so it does not outlive the bench.
                server.process.kill();
                server.process.waitForFinished(5000);
                std::exit(3);
            }
        }
    };

    // The mixed load: mostly searches and reads, some sales. Each client signs in once, as a till does when it
    // starts, and keeps its session: a client signing in again and again would meet the sign-in limit, which is
    // there to stop password guessing, and the figures would measure refusals.
    QList<Client::Pick> mixed;
    for (int c = 0; c < clients; ++c) {
        // Each client's lambda keeps its own signedIn copy, so its first pick is always a sign-in.
        // The random generator and memo counter are shared by reference.
        mixed.append([&, signedIn = false]() mutable -> QPair<QString, Steps> {
            if (!signedIn) {
                signedIn = true;
                return { "sign-in", one(signIn) };
            }
            // A roll of 0 to 49 is a search (50 %), 50 to 74 a one-item read (25 %), and 75 to 99
            // a sale (25 %).
            const int roll = random.bounded(100);
            if (roll < 50)
                return { "item search", one(search()) };
            if (roll < 75)
                return { "one-item read", one(readOne()) };
            return { "3-line sale", sale() };
        });
    }
    runLoad(qPrintable(QStringLiteral("%1 clients, mixed, %2 s").arg(clients).arg(duration)), duration, mixed);

    // Reads beside a counter selling without pause: fifteen clients search and read while one sells, each sale
    // changing an item's stock (and so the shop's stock figures); the same fifteen alone first, as the baseline.
    int soldItem = -1;
    // Alternates on the shared soldItem: a sale of one unit, then the same item given back with
    // qty -1. The item index is a multiple of 50 plus 49, so its seeded htl is 49. For example, a
    // draw of 37 gives item001899.
    const auto stockSale = [&] {
        // Items whose number ends in 49 hold 49 units. A sale of one, then the same line given back as the counter
        // changes a line (only what the sale took can come back): the stock moves on every call and stays in range.
        const bool giveBack = soldItem >= 0;
        const int i = giveBack ? soldItem : random.bounded(items / 50) * 50 + 49;
        // -1 marks that nothing is outstanding, so the next call sells again.
        soldItem = giveBack ? -1 : i;
        const QJsonObject args { { "p_item_id", QStringLiteral("item%1").arg(i, 6, 10, QLatin1Char('0')) },
                                 { "p_name", itemName(i) },
                                 { "p_qty", giveBack ? -1 : 1 } };
        return Request { "POST",
                         giveBack ? "/rest/v1/rpc/process_sell_transaction_update"
                                  : "/rest/v1/rpc/process_sell_transaction",
                         QJsonDocument(args).toJson(QJsonDocument::Compact), true };
    };
    QList<Client::Pick> readers;
    for (int c = 0; c < 15; ++c) {
        // Each of the fifteen readers picks a search or a one-item read with even odds.
        readers.append([&]() -> QPair<QString, Steps> {
            if (random.bounded(2) == 0)
                return { "item search", one(search()) };
            return { "one-item read", one(readOne()) };
        });
    }
    // Half the duration, but at least 5 s: 30 gives 15, and 6 gives 5.
    const int readSeconds = qMax(5, duration / 2);
    runLoad(qPrintable(QStringLiteral("15 readers alone, %1 s").arg(readSeconds)), readSeconds, readers);
    // The same fifteen reader picks plus one stockSale client, making sixteen clients.
    QList<Client::Pick> besideSales = readers;
    besideSales.append([&]() -> QPair<QString, Steps> { return { "stock sale", one(stockSale()) }; });
    runLoad(qPrintable(QStringLiteral("15 readers beside one client selling without pause, %1 s").arg(readSeconds)),
            readSeconds, besideSales);

    // Cheap reads while eight clients loop wrong passwords.
    const QByteArray wrongBody = QJsonDocument(QJsonObject { { "email", kEmail }, { "password", "wrong-password" } })
                                     .toJson(QJsonDocument::Compact);
    // The eight wrong-password clients send the anon key as the bearer (withToken false); four
    // readers measure a cheap read beside them.
    QList<Client::Pick> hostile;
    for (int c = 0; c < 8; ++c)
        hostile.append([&]() -> QPair<QString, Steps> {
            return { "wrong password",
                     one(Request { "POST", "/auth/v1/token?grant_type=password", wrongBody, false }) };
        });
    for (int c = 0; c < 4; ++c)
        hostile.append([&]() -> QPair<QString, Steps> { return { "one-item read", one(readOne()) }; });
    // A third of the duration, at least 5 s: 30 gives 10.
    runLoad(
        qPrintable(QStringLiteral("4 readers while 8 clients loop wrong passwords, %1 s").arg(qMax(5, duration / 3))),
        qMax(5, duration / 3), hostile);

    // Read after all loads. VmRSS is the current resident size and VmHWM its peak; both are -1
    // where /proc is unavailable.
    const qint64 pid = server.process.processId();
    std::printf("\nserver memory: %lld kB resident now, %lld kB at most\n",
                static_cast<long long>(procStatus(pid, "VmRSS:")), static_cast<long long>(procStatus(pid, "VmHWM:")));
    // Size in kB of the backend.sqlite file in the data folder once the loads are done.
    std::printf("data file: %lld kB\n",
                static_cast<long long>(QFileInfo(QDir(dataDir).filePath("backend.sqlite")).size() / 1024));
    // The server is asked to stop and given up to 5 s to exit.
    server.process.terminate();
    server.process.waitForFinished(5000);
    return 0;
}
