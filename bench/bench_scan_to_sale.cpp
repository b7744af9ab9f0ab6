// The server's part of a scan at the counter, with the server out of process as a shop runs it: the counter's search
// for the scanned barcode, then the sale's stock step (process_sell_transaction, which changes the item's stock and so
// the shop's stock figures). Each step at 100,000 items is printed beside a bare SQLite query of the same row and the
// same step in a shop of 50 items. Not a test: it prints figures; it stops, naming the call and the server's answer,
// at the first call the server refuses.
//
//   bench_scan_to_sale [--items N] [--runs N]

#include "bench_figures.h"

#include "common/sqlite_db.h"
#include "local_backend/local_backend.h"
#include "local_backend/local_store.h"
#include "test_env.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QUrlQuery>

#include <cstdio>

namespace {

// The same pair goes to createUser in seed() and to the password sign-in in Server::start(), so
// the server signs in to the account this program seeded.
const QString kEmail = QStringLiteral("scan@example.com");
const QString kPassword = QStringLiteral("scan-pass-123");

// "89" followed by i in base 10, zero-padded to at least 11 digits; for example i = 42 gives
// "8900000000042". measure() searches for exactly this string as a prefix of the item's barcode.
QString barcode(int i)
{
    return QStringLiteral("89%1").arg(i, 11, 10, QLatin1Char('0'));
}

// "item" followed by i zero-padded to six digits, for example 7 gives "item000007". Wider numbers
// are kept whole, so 1234567 gives "item1234567". seed() names rows with it, and measure() looks
// them up with it, so both must use this one function.
QString itemId(int i)
{
    return QStringLiteral("item%1").arg(i, 6, 10, QLatin1Char('0'));
}

/// A data folder with one account of `items` items; answers the account id.
QString seed(const QString& dataDir, int items)
{
    // This LocalBackend runs in this process only to write the folder, and it goes out of scope
    // when seed() returns. That happens before measure() opens the same folder with SqliteDb and
    // with the server process.
    localbackend::LocalBackend::Options options;
    options.dataDir = dataDir;
    localbackend::LocalBackend seeder(options);
    // An empty id is what main() checks to report that the shop could not be seeded.
    if (!seeder.start())
        return {};
    const QString uid = seeder.createUser(kEmail, kPassword);
    localbackend::LocalStore& store = seeder.store();
    // All inserts of the loop run under one transaction, committed once after the last row.
    localbackend::LocalStore::Transaction tx(store);
    for (int i = 0; i < items; ++i) {
        const QString name = QStringLiteral("med%1").arg(i);
        // The prices repeat every 100 items, with dpr from 1 to 100 and sfx at 0.8 of dpr. For
        // example, i = 250 gives dpr 51 and sfx 40.8.
        store.insertRow("all_client_data",
                        { { "owner_uid", uid },
                          { "item_id", itemId(i) },
                          // A shop's stock: enough for every run's sale, within what the server holds the
                          // shop's stock value to.
                          { "htl", 1000 },
                          { "data",
                            QJsonObject { { "isr", name },
                                          { "ans", name.toUpper() },
                                          { "barcode", barcode(i) },
                                          { "sfx", (1 + i % 100) * 0.8 },
                                          { "dpr", 1 + i % 100 } } } });
    }
    tx.commit();
    return uid;
}

// Prints at most 300 bytes of the answer beside the status. The status is 0 when the reply carried
// no HTTP status.
void refused(const char* what, int status, const QByteArray& answer)
{
    std::fprintf(stderr, "the server refused %s: %d %s\n", what, status, answer.left(300).constData());
}

// Runs the server executable as a child process and learns its url and anon key from its output.
// It signs in, and then call() sends each request with the token, one at a time. The destructor
// stops the process.
struct Server
{
    QProcess process;
    QString url;
    QString anonKey;
    // Empty until sign-in succeeds; until then call() sends the anon key as the bearer.
    QString token;
    // A single manager for all calls, so requests can share the kept-alive connection.
    QNetworkAccessManager net; // one kept-alive connection, as the counter holds it

    bool start(const QString& dataDir)
    {
        // The server's stderr passes straight to this program's stderr, so only its stdout is read
        // here.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Port 0 leaves the choice of port to the server, so the "url: " line it prints is how
        // this side learns where to connect.
        process.start(QStringLiteral(LOCAL_BACKEND_EXE), { "--data", dataDir, "--port", "0" });
        if (!process.waitForStarted(10000)) {
            std::fprintf(stderr, "the server %s did not start\n", LOCAL_BACKEND_EXE);
            return false;
        }
        // Waits until both lines have been seen, whatever their order. Other output lines are
        // ignored.
        while (url.isEmpty() || anonKey.isEmpty()) {
            // Already-buffered lines are parsed without waiting; otherwise each wait lasts up to
            // 60 s, and a wait that ends without output ends the start.
            if (!process.canReadLine() && !process.waitForReadyRead(60000)) {
                std::fprintf(stderr, "the server %s did not say where it listens\n", LOCAL_BACKEND_EXE);
                return false;
            }
            while (process.canReadLine()) {
                const QString line = QString::fromUtf8(process.readLine()).trimmed();
                // mid(5) and mid(10) drop exactly the "url: " and "anon key: " prefixes.
                if (line.startsWith("url: "))
                    url = line.mid(5);
                else if (line.startsWith("anon key: "))
                    anonKey = line.mid(10);
            }
        }
        const QByteArray body = QJsonDocument(QJsonObject { { "email", kEmail }, { "password", kPassword } })
                                    .toJson(QJsonDocument::Compact);
        int status = 0;
        const QByteArray answer = call("POST", "/auth/v1/token?grant_type=password", body, &status);
        // An answer that is not JSON, or that has no access_token, leaves the token empty, which
        // is reported as a refusal.
        token = QJsonDocument::fromJson(answer).object().value("access_token").toString();
        if (token.isEmpty())
            refused("the sign-in", status, answer);
        return !token.isEmpty();
    }

    ~Server()
    {
        // Asks the process to end and waits up to 5 s for it.
        process.terminate();
        process.waitForFinished(5000);
    }

    // Blocks until the reply finishes by running a nested event loop, so timings taken around it
    // include the whole round trip. status, when given, gets 0 if no HTTP status came back.
    QByteArray call(const QByteArray& method, const QString& path, const QByteArray& body = {}, int* status = nullptr)
    {
        QNetworkRequest request(QUrl(url + path));
        request.setRawHeader("apikey", anonKey.toLatin1());
        // The apikey header always carries the anon key; the bearer switches to the signed-in
        // token once start() has set it.
        request.setRawHeader("Authorization", "Bearer " + (token.isEmpty() ? anonKey : token).toLatin1());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        // A custom request lets GET and POST share this one path; GET sends the empty body.
        QNetworkReply* reply = net.sendCustomRequest(request, method, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        if (status)
            *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray answer = reply->readAll();
        // The reply is freed later by the event loop, after its answer has been read here.
        reply->deleteLater();
        return answer;
    }
};

// Milliseconds, one entry per run in run order. scan, sale and both are filled together, so their
// lengths stay equal. bareRead and bareWrite are filled together before the server starts.
struct Figures
{
    QList<double> scan;
    QList<double> sale;
    QList<double> both;
    QList<double> bareRead;
    QList<double> bareWrite;
};

/// `runs` scans and sales of items spread over the shop.
bool measure(const QString& dataDir, const QString& uid, int items, int runs, Figures& out)
{
    {
        // The same row read and its stock changed with nothing in between, before the server holds the file.
        SqliteDb db(dataDir + "/backend.sqlite");
        // The bare connection's journal and sync settings, which its timings depend on.
        db.exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
        for (int r = 0; r < runs; ++r) {
            // The stride spreads the reads over the shop; for example, with 50 items, runs 0, 1
            // and 2 read items 0, 19 and 38.
            const int i = (r * 7919) % items;
            QElapsedTimer t;
            t.start();
            // The rows found are discarded; only the query's time counts.
            db.query("SELECT item_id, htl, jfx, data FROM all_client_data WHERE owner_uid = ? AND item_id = ?",
                     { uid, itemId(i) });
            // nsecsElapsed() / 1e6 keeps fractions of a millisecond.
            out.bareRead << t.nsecsElapsed() / 1e6;
            t.restart();
            db.run("UPDATE all_client_data SET htl = htl - 1 WHERE owner_uid = ? AND item_id = ?", { uid, itemId(i) });
            out.bareWrite << t.nsecsElapsed() / 1e6;
            // Given back untimed: the stock the server then sells from is the shop's as seeded.
            db.run("UPDATE all_client_data SET htl = htl + 1 WHERE owner_uid = ? AND item_id = ?", { uid, itemId(i) });
        }
    }
    // The SqliteDb above was closed when its block ended, before the server opens the same folder.
    Server server;
    if (!server.start(dataDir))
        return false;
    for (int r = 0; r < runs; ++r) {
        // A different stride and offset from the bare loop; for example, with 50 items, runs 0 and
        // 1 scan items 13 and 42.
        const int i = (r * 104729 + 13) % items;
        QUrlQuery q;
        q.addQueryItem("select", "item_id,htl,jfx,updated_at,data");
        q.addQueryItem("owner_uid", "eq." + uid);
        // A case-insensitive prefix match ("*") of the scanned code against either isr or the
        // barcode inside data, as a counter search does.
        q.addQueryItem("or", QStringLiteral("(data->>isr.ilike.%1*,data->>barcode.ilike.%1*)").arg(barcode(i)));
        q.addQueryItem("limit", "10");
        // The sale body is built before the timer starts, so its JSON work is not timed. The
        // idempotency key differs for each run within one shop.
        const QByteArray sale = QJsonDocument(QJsonObject { { "p_item_id", itemId(i) },
                                                            { "p_name", "med" },
                                                            { "p_qty", 1 },
                                                            { "p_idempotency_key", QStringLiteral("scan-%1").arg(r) } })
                                    .toJson(QJsonDocument::Compact);
        int status = 0;
        QElapsedTimer t;
        t.start();
        const QByteArray found
            = server.call("GET", "/rest/v1/all_client_data?" + q.query(QUrl::FullyEncoded), {}, &status);
        const double scanMs = t.nsecsElapsed() / 1e6;
        // A 200 answer with no rows counts as refused, since the sale needs the item found.
        if (status != 200 || QJsonDocument::fromJson(found).array().isEmpty()) {
            refused(qPrintable("the search for " + barcode(i)), status, found);
            return false;
        }
        QElapsedTimer s;
        s.start();
        const QByteArray sold = server.call("POST", "/rest/v1/rpc/process_sell_transaction", sale, &status);
        const double saleMs = s.nsecsElapsed() / 1e6;
        if (status != 200) {
            refused(qPrintable("the sale of " + itemId(i)), status, sold);
            return false;
        }
        // Figures are appended only after both steps succeed, so a run that stops early leaves no
        // partial entry.
        out.scan << scanMs;
        out.sale << saleMs;
        out.both << scanMs + saleMs;
    }
    return true;
}

void row(const char* what, const QList<double>& large, const QList<double>& bare, const QList<double>& small)
{
    std::printf("  %-34s median %7.2f ms (p99 %7.2f) | bare SQLite %6.3f ms | at 50 items %6.2f ms\n", what,
                bench::median(large), bench::percentile(large, 0.99), bench::median(bare), bench::median(small));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption itemsOpt("items", "Items of the large shop.", "N", "100000");
    const QCommandLineOption runsOpt("runs", "Scans and sales measured in each shop.", "N", "300");
    parser.addOptions({ itemsOpt, runsOpt });
    parser.process(app);
    const int items = parser.value(itemsOpt).toInt();
    const int runs = parser.value(runsOpt).toInt();

    TestEnv env;
    Figures small;
    Figures large;
    const QString smallDir = env.path() + "/small";
    const QString largeDir = env.path() + "/large";
    // The small shop is seeded first and untimed; only the large seeding is timed and printed.
    const QString smallUid = seed(smallDir, 50);
    QElapsedTimer t;
    t.start();
    const QString largeUid = seed(largeDir, items);
    std::printf("seeded %d items in %.1f s\n", items, t.elapsed() / 1000.0);
    if (smallUid.isEmpty() || largeUid.isEmpty()) {
        std::fprintf(stderr, "the shops could not be seeded\n");
        return 1;
    }
    // The small shop is measured first; if it fails, the large one is never measured.
    if (!measure(smallDir, smallUid, 50, runs, small) || !measure(largeDir, largeUid, items, runs, large))
        return 1;
    std::printf("\nscan to sale at %d items, server out of process, %d runs\n", items, runs);
    row("search for the scanned barcode", large.scan, large.bareRead, small.scan);
    row("sale step (stock changes)", large.sale, large.bareWrite, small.sale);
    QList<double> bareBoth;
    // Sums each bare run's read and write of the same item at the same index; bareRead and
    // bareWrite always have equal lengths.
    for (qsizetype i = 0; i < large.bareRead.size(); ++i)
        bareBoth << large.bareRead.at(i) + large.bareWrite.at(i);
    row("scan to sale, server's part", large.both, bareBoth, small.both);
    return 0;
}
