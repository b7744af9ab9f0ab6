/*
 * Starts the backend executable on a temporary folder, signs up one account and stocks an item.
 * Then, for a number of rounds set by CORVANTA_KILL_ROUNDS, it keeps eight writes in flight until
 * enough are answered, kills the process and starts it again on the same folder. start reads the
 * url and anon key from the process output, send builds authorised JSON requests, waitBody blocks
 * on one reply and readAll pages through a table. The server, the counter `next` and the sets of
 * answered writes carry over between rounds, so each round's checks also cover every earlier
 * round.
 */
#include "test_env.h"

#include "common/sqlite_db.h"

#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// The server executable is killed with SIGKILL in the middle of a burst of writes and started
// again on the same folder: the file is sound and every write that was answered is there.
class TstLocalBackendKill : public QObject
{
    Q_OBJECT

private slots:
    void acknowledgedWritesSurviveAKill();

private:
    // A running server: the process plus the url and anon key it printed; either string stays
    // empty when start did not read it.
    struct Server
    {
        std::unique_ptr<QProcess> process;
        QString url;
        QString anonKey;
    };
    Server start(const QString& dataDir);
    // The anon key always goes in apikey, and the bearer is `token`, or the anon key when `token`
    // is empty; the caller owns the returned reply.
    QNetworkReply* send(const Server& server, const QByteArray& method, const QString& path, const QJsonValue& body,
                        const QString& token = {});
    /// Every row of `table` the account holds, `select`ed and ordered by `order`, read a page at a time (the server
    /// answers at most 1,000 rows a read); false when a read was not answered 200.
    bool readAll(const Server& server, const QString& table, const QString& select, const QString& order,
                 const QString& token, QJsonArray& rows);
    // Shared by every request of the test; its replies only progress while an event loop runs, as
    // in waitBody or the QTRY_ macros.
    QNetworkAccessManager m_net;
};

TstLocalBackendKill::Server TstLocalBackendKill::start(const QString& dataDir)
{
    Server s;
    s.process = std::make_unique<QProcess>();
    // Lets the server's error output reach the test log while standard output stays readable here
    // for the url and key lines.
    s.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Port 0 is passed, so the address is known only from the "url: " line the server prints.
    s.process->start(QStringLiteral(LOCAL_BACKEND_EXE), { "--data", dataDir, "--port", "0" });
    // On a failed start both strings stay empty, and the caller checks the url.
    if (!s.process->waitForStarted(10000))
        return s;
    // Ends as soon as both lines have been seen, or after ten seconds with no new output, leaving
    // the missing field empty.
    while (s.url.isEmpty() || s.anonKey.isEmpty()) {
        // A line already buffered is read first, because waitForReadyRead would otherwise wait for
        // output beyond it.
        if (!s.process->canReadLine() && !s.process->waitForReadyRead(10000))
            break;
        while (s.process->canReadLine()) {
            const QString line = QString::fromUtf8(s.process->readLine()).trimmed();
            // mid(5) and mid(10) drop exactly the "url: " and "anon key: " prefixes.
            if (line.startsWith("url: "))
                s.url = line.mid(5);
            else if (line.startsWith("anon key: "))
                s.anonKey = line.mid(10);
        }
    }
    return s;
}

QNetworkReply* TstLocalBackendKill::send(const Server& server, const QByteArray& method, const QString& path,
                                         const QJsonValue& body, const QString& token)
{
    // `path` is appended as given, query string included.
    QNetworkRequest request(QUrl(server.url + path));
    request.setRawHeader("apikey", server.anonKey.toLatin1());
    request.setRawHeader("Authorization", "Bearer " + (token.isEmpty() ? server.anonKey : token).toLatin1());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    // A null body sends no bytes; any other value is sent as a JSON object, so a value that is not
    // an object goes out as {}.
    const QByteArray bytes
        = body.isNull() ? QByteArray() : QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    return m_net.sendCustomRequest(request, method, bytes);
}

// Blocks until the reply finishes or ten seconds pass. On a timeout the body is whatever had
// arrived and the status is 0 when no header came. The reply is always handed to deleteLater, so
// callers must not keep it.
static QByteArray waitBody(QNetworkReply* reply, int* status = nullptr)
{
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    // A reply that has already finished never emits finished again, so the loop is entered only
    // for one still running.
    if (!reply->isFinished())
        loop.exec();
    if (status)
        *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
}

bool TstLocalBackendKill::readAll(const Server& server, const QString& table, const QString& select,
                                  const QString& order, const QString& token, QJsonArray& rows)
{
    // 500 stays under the server's 1,000-row cap, so a full page is the sign that more rows may
    // follow.
    constexpr int kPage = 500;
    rows = QJsonArray();
    for (;;) {
        int status = 0;
        // The offset is the number of rows collected so far: after two full pages the third read
        // asks for offset=1000.
        const QJsonArray page
            = QJsonDocument::fromJson(waitBody(send(server, "GET",
                                                    QStringLiteral("/rest/v1/%1?select=%2&order=%3&limit=%4&offset=%5")
                                                        .arg(table, select, order)
                                                        .arg(kPage)
                                                        .arg(rows.size()),
                                                    QJsonValue(), token),
                                               &status))
                  .array();
        // One unanswered page fails the whole listing, and `rows` keeps only the pages read before
        // it.
        if (status != 200)
            return false;
        for (const QJsonValue& row : page)
            rows.append(row);
        // A short page ends the listing. When the total is an exact multiple of 500, one last read
        // returns an empty page.
        if (page.size() < kPage)
            return true;
    }
}

void TstLocalBackendKill::acknowledgedWritesSurviveAKill()
{
    TestEnv env;
    QTemporaryDir dir;
    // An unset or non-numeric variable reads as 0, so one round is the default.
    const int rounds = qMax(1, qEnvironmentVariableIntValue("CORVANTA_KILL_ROUNDS"));
    Server server = start(dir.path());
    QVERIFY2(!server.url.isEmpty(), "the server did not start");
    const QJsonObject signUp
        = QJsonDocument::fromJson(
              waitBody(send(server, "POST", "/auth/v1/signup",
                            QJsonObject { { "email", "kill@example.com" }, { "password", "secret-123" } })))
              .object();
    // The signed-up account's token; every write below is made with it.
    const QString token = signUp.value("access_token").toString();
    QVERIFY(!token.isEmpty());
    // A memo lists what sales took: one large sale of the item covers every memo below.
    int setUp = 0;
    waitBody(send(server, "POST", "/rest/v1/rpc/add_item_with_totals",
                  QJsonObject { { "p_item_id", "napa" },
                                { "p_ans", "Napa" },
                                { "p_dpr", 10 },
                                { "p_sfx", 8 },
                                { "p_htl", 5e8 },
                                { "p_hal", "" },
                                { "p_cdt", "" } },
                  token),
             &setUp);
    // The item must exist before any sale line can name it.
    QCOMPARE(setUp, 200);
    waitBody(send(server, "POST", "/rest/v1/rpc/process_sell_transaction",
                  QJsonObject { { "p_item_id", "napa" }, { "p_name", "Napa" }, { "p_qty", 4e8 } }, token),
             &setUp);
    QCOMPARE(setUp, 200);

    QSet<QString> costs; // answered 201
    QSet<QString> memos; // answered 200
    // Keeps counting across rounds, so ids never repeat: odd n gives c1, c3, … and even n gives
    // M0, M2, ….
    int next = 0;
    for (int round = 0; round < rounds; ++round) {
        // Eight writes in flight at all times, half of them two-line sales in one procedure.
        int answered = 0;
        // The kill comes later each round: after 150 answered writes in round 0, 187 in round 1
        // and 224 in round 2.
        const int killAfter = 150 + 37 * round;
        // Replies not yet finished. The round waits for it to empty before restarting, so no
        // handler capturing this round's locals runs after they are gone.
        QList<QNetworkReply*> inFlight;
        // Each call starts one write. Every finished reply fires a replacement until killAfter
        // writes have been answered, which keeps eight in flight.
        std::function<void()> fire = [&] {
            const int n = next++;
            QNetworkReply* reply = nullptr;
            if (n % 2) {
                const QString id = QStringLiteral("c%1").arg(n);
                reply = send(server, "POST", "/rest/v1/cash_outin_history",
                             QJsonObject { { "hist_id", id }, { "history", QString::number(n) } }, token);
                // Only a 201 counts as acknowledged. A reply cut by the kill carries no such
                // status and is left out, since its row may or may not have been stored.
                QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply, id] {
                    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 201) {
                        costs.insert(id);
                        ++answered;
                    }
                });
            } else {
                const QString memo = QStringLiteral("M%1").arg(n);
                QJsonArray lines;
                // Two lines, h1 and h2, under one memo; after each restart every stored memo must
                // hold exactly these two.
                for (const char* h : { "h1", "h2" })
                    lines.append(QJsonObject { { "item_id", "napa" },
                                               { "history_id", h },
                                               { "sell_date", "2025-03-04" },
                                               { "name", "Napa" },
                                               { "qty", 1 },
                                               { "bby", 8 },
                                               { "bmp", 10 },
                                               { "csp", 10 } });
                reply = send(server, "POST", "/rest/v1/rpc/save_sell_history_and_memo",
                             QJsonObject { { "p_items", lines },
                                           { "p_memo_id", memo },
                                           { "p_sub_total", 20 },
                                           { "p_disc", 0 },
                                           { "p_prev_due", 0 },
                                           { "p_payable", 20 },
                                           { "p_paid", 20 },
                                           { "p_due", 0 } },
                             token);
                // A sale counts as acknowledged only on 200.
                QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply, memo] {
                    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200) {
                        memos.insert(memo);
                        ++answered;
                    }
                });
            }
            inFlight.append(reply);
            // Connected after the status handler, so `answered` is already updated when this one
            // decides whether to fire again.
            QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply] {
                inFlight.removeOne(reply);
                reply->deleteLater();
                // Past the threshold no new write starts, so inFlight only shrinks toward empty.
                if (answered < killAfter)
                    fire();
            });
        };
        // Eight initial calls; each finished reply replaces itself, so the count holds until the
        // threshold.
        for (int i = 0; i < 8; ++i)
            fire();
        // QTRY_ runs the event loop, which is what drives the replies and their handlers.
        QTRY_VERIFY_WITH_TIMEOUT(answered >= killAfter, 60000);
        server.process->kill(); // SIGKILL: no chance to close anything
        QVERIFY(server.process->waitForFinished(10000));
        // Replies to the killed process finish with errors; they must all be done before the
        // server and locals are replaced.
        QTRY_VERIFY_WITH_TIMEOUT(inFlight.isEmpty(), 20000);

        // Assigning the new Server destroys the old, already finished process object.
        server = start(dir.path());
        QVERIFY2(!server.url.isEmpty(), "the server did not start again on the same folder");
        {
            // Opened in its own scope, so the direct connection is closed before the restarted
            // server is read over HTTP.
            SqliteDb db(QDir(dir.path()).filePath("backend.sqlite"));
            QCOMPARE(db.scalar("PRAGMA integrity_check").toString(), QString("ok"));
        }
        // The stores outgrow one read after a few rounds: every row is read, a page at a time.
        QJsonArray storedCosts;
        // Reads only hist_id, ordered by it, so the paging offsets stay stable.
        QVERIFY2(readAll(server, "cash_outin_history", "hist_id", "hist_id", token, storedCosts),
                 "the restarted server did not answer a read of the cash history");
        QSet<QString> haveCosts;
        for (const QJsonValue& v : storedCosts)
            haveCosts.insert(v.toObject().value("hist_id").toString());
        // Every insert answered 201 in any round so far must still be stored.
        for (const QString& id : std::as_const(costs))
            QVERIFY2(haveCosts.contains(id),
                     qPrintable("the insert " + id + " was answered 201 before the kill but is not stored after it"));
        QJsonArray lines;
        QVERIFY2(readAll(server, "sell_history", "memo_id,history_id", "memo_id,history_id", token, lines),
                 "the restarted server did not answer a read of the sales history");
        QHash<QString, int> linesPerMemo;
        for (const QJsonValue& v : lines)
            ++linesPerMemo[v.toObject().value("memo_id").toString()];
        // Each sale answered 200 must have both lines; a missing memo reads as 0.
        for (const QString& memo : std::as_const(memos))
            QVERIFY2(linesPerMemo.value(memo) == 2,
                     qPrintable(QStringLiteral("the sale %1 was answered 200 before the kill, but the server holds %2 "
                                               "of its 2 lines after it")
                                    .arg(memo)
                                    .arg(linesPerMemo.value(memo))));
        // Also covers sales never answered: any memo present at all must be whole.
        for (auto it = linesPerMemo.begin(); it != linesPerMemo.end(); ++it)
            QVERIFY2(it.value() == 2,
                     qPrintable(QStringLiteral("the server holds %1 of the 2 lines of the sale %2: a sale is kept "
                                               "whole or not at all")
                                    .arg(it.value())
                                    .arg(it.key())));
        qInfo("round %d: %lld answered writes, all kept", round + 1, qint64(costs.size() + memos.size()));
    }
    // A clean stop for the last server instance, unlike the kills above.
    server.process->terminate();
    server.process->waitForFinished(5000);
}

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstLocalBackendKill)
#include "tst_local_backend_kill.moc"
