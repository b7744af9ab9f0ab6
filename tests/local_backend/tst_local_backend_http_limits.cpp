/*
 * Sends broken, oversized or stalling HTTP and WebSocket traffic to an in-process backend and
 * checks how each one ends. Traffic goes through RawClient, a bare QTcpSocket or RealtimeProbe.
 * Each case must be refused with the expected status or have its connection closed, and
 * f.answers() then confirms the server still serves. ServerLimits passed to BackendFixture shrink
 * the timeouts, the connection cap and the unsent-byte limits so they trip within a test. The
 * data-driven slots pair raw request bytes, whole or in pieces, with the status they must earn.
 */
#include "backend_fixture.h"
#include "test_env.h"

#include <QTest>

using namespace localbackend;

// Hostile or broken HTTP input: each is refused with a status, the connection ends, and the
// server answers the next caller.

namespace {

// The upper bound for every QTRY wait. It is well above the short timeouts, so a missing close
// shows up as a failure rather than a hang.
constexpr int kWaitMs = 8000;

// A 300 ms header timeout and a 600 ms idle timeout let the stall and idle tests see the server
// close within kWaitMs.
ServerLimits shortLimits()
{
    ServerLimits limits;
    limits.headerTimeoutMs = 300;
    limits.idleTimeoutMs = 600;
    return limits;
}

// A client's WebSocket frame: text, final, masked.
QByteArray maskedTextFrame(const QByteArray& payload)
{
    QByteArray frame;
    // 0x81 sets the final-fragment bit and the text opcode 1.
    frame.append(char(0x81));
    if (payload.size() < 126) {
        // Lengths below 126 fit in the 7-bit field, next to the mask bit 0x80.
        frame.append(char(0x80 | payload.size()));
    } else {
        // The marker 126 means a 16-bit big-endian length follows, so this builder handles
        // payloads up to 65535 bytes.
        frame.append(char(0x80 | 126));
        frame.append(char((payload.size() >> 8) & 0xff));
        frame.append(char(payload.size() & 0xff));
    }
    const QByteArray mask("\x12\x34\x56\x78", 4);
    frame.append(mask);
    // Each payload byte is XORed with the mask byte at i % 4, so byte 5 uses mask[1], as the
    // protocol requires of client frames.
    for (qsizetype i = 0; i < payload.size(); ++i)
        frame.append(char(payload[i] ^ mask[i % 4]));
    return frame;
}

} // namespace

// Every slot ends by checking that the server still serves, except the idle-out and heartbeat
// tests, which check connection state instead.
class TstLocalBackendHttpLimits : public QObject
{
    Q_OBJECT

private slots:
    void hostileRequestIsRefusedAndServerAnswersNext_data();
    void hostileRequestIsRefusedAndServerAnswersNext();
    void wellFormedRequestsAreServed_data();
    void wellFormedRequestsAreServed();
    void stalledConnectionsAreClosed_data();
    void stalledConnectionsAreClosed();
    void keptAliveConnectionServesManyRequestsThenIdlesOut();
    void pipelinedRequestsWaitForTheClientToReadAndAreAllAnswered();
    void connectionCapAnswers503();
    void connectionFloodIsCutOff();
    void upgradeOnKeptAliveConnection();
    void oversizedWebSocketMessageClosesOnlyThatSocket();
    void silentRealtimeSocketIsClosed();
    void realtimeSocketThatNeverReadsIsDropped();
};

// Each row gives raw bytes written at once and the status the server must answer before it closes.
void TstLocalBackendHttpLimits::hostileRequestIsRefusedAndServerAnswersNext_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");

    const QByteArray host = "Host: 127.0.0.1\r\n";
    // 5500 repeats of the 11-byte "(a.eq.1,or=" make about 60 KB of nested or filters in the
    // query.
    const QByteArray deepOr = "or=" + QByteArray("(a.eq.1,or=").repeated(5500) + ")";
    // A 1 MB query string is refused with 400.
    QTest::newRow("1 MB query") << "GET /rest/v1/global_item_dictionary?select=" + QByteArray(1024 * 1024, 'a')
            + " HTTP/1.1\r\n" + host
            + "\r\n" << 400;
    QTest::newRow("60 KB nested or") << "GET /rest/v1/global_item_dictionary?" + deepOr + " HTTP/1.1\r\n" + host
            + "\r\n" << 400;
    QTest::newRow("70 KB header") << "GET / HTTP/1.1\r\n" + host + "X-Big: " + QByteArray(70 * 1024, 'b') + "\r\n\r\n"
                                  << 400;
    QTest::newRow("duplicate content-length")
        << "POST /rest/v1/cash_outin HTTP/1.1\r\n" + host + "Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}" << 400;
    QTest::newRow("length and chunked") << "POST /rest/v1/cash_outin HTTP/1.1\r\n" + host
            + "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n"
                                        << 400;
    QTest::newRow("bare line feeds") << QByteArray("GET /rest/v1/global_item_dictionary HTTP/1.1\nHost: x\n\n") << 400;
    // A bare line feed is refused as soon as it is seen, even before the head has ended.
    QTest::newRow("bare line feed, no end yet") << QByteArray("GET / HTTP/1.1\nHost: x\n") << 400;
    QTest::newRow("missing host") << QByteArray("GET /rest/v1/global_item_dictionary HTTP/1.1\r\n\r\n") << 400;
    // Bytes that are not text at all in the request-line position must still get an HTTP 400
    // answer.
    QTest::newRow("binary request line") << QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) << 400;
    QTest::newRow("nul in header") << "GET / HTTP/1.1\r\n" + host + QByteArray("X-A: a\0b\r\n\r\n", 12) << 400;
    QTest::newRow("negative length") << "POST /auth/v1/signup HTTP/1.1\r\n" + host + "Content-Length: -5\r\n\r\n"
                                     << 400;
    QTest::newRow("text length") << "POST /auth/v1/signup HTTP/1.1\r\n" + host + "Content-Length: 1e3\r\n\r\n" << 400;
    // A well-formed but too-large Content-Length gets 413, while the malformed lengths above get
    // 400.
    QTest::newRow("huge length") << "POST /auth/v1/signup HTTP/1.1\r\n" + host + "Content-Length: 1000000000000\r\n\r\n"
                                 << 413;
    QTest::newRow("bad chunk size") << "POST /auth/v1/signup HTTP/1.1\r\n" + host
            + "Transfer-Encoding: chunked\r\n\r\nzz\r\n"
                                    << 400;
    QTest::newRow("folded header") << "GET / HTTP/1.1\r\n" + host + "X-A: a\r\n b\r\n\r\n" << 400;
    QTest::newRow("space before colon") << "GET / HTTP/1.1\r\n" + host + "X-A : a\r\n\r\n" << 400;
    QTest::newRow("lower-case method") << "get / HTTP/1.1\r\n" + host + "\r\n" << 400;
    QTest::newRow("HTTP/2 preface") << QByteArray("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n") << 400;
}

void TstLocalBackendHttpLimits::hostileRequestIsRefusedAndServerAnswersNext()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    TestEnv env;
    BackendFixture f;
    RawClient client(f.backend->port());
    QVERIFY(client.waitConnected());
    client.write(bytes);
    // Waiting for the close first means the whole answer is in before its status is read.
    QTRY_VERIFY_WITH_TIMEOUT(client.closed, kWaitMs);
    QCOMPARE(client.status(), status);
    // The hosted error shape.
    const QJsonObject error = QJsonDocument::fromJson(client.body()).object();
    QCOMPARE(error.value("code").toString(), QString::number(status));
    QVERIFY(!error.value("message").toString().isEmpty());
    QVERIFY(f.answers());
}

void TstLocalBackendHttpLimits::wellFormedRequestsAreServed_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<int>("status");
    const QByteArray body = R"({"email":"piece@example.com","password":"secret-123"})";
    const QByteArray post = "POST /auth/v1/signup HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n";
    // The split falls inside the path and between the \r and \n of the request line.
    QTest::newRow("head in pieces") << QList<QByteArray> { "GET /rest/v1/global_item_dict", "ionary?limit=1 HTTP/1.1\r",
                                                           "\nHost: x\r\n", "\r\n" }
                                    << 200;
    // The body arrives in three parts, split at bytes 10 and 30.
    QTest::newRow("body in pieces") << QList<QByteArray> { post + "Content-Length: " + QByteArray::number(body.size())
                                                               + "\r\n\r\n" + body.left(10),
                                                           body.mid(10, 20), body.mid(30) }
                                    << 200;
    // The first chunk size, 20, is written in hex as 14 and carries an extension ";ext=1" that
    // must be ignored; the zero-size chunk ends the body.
    QTest::newRow("chunked body") << QList<QByteArray> {
        post + "Transfer-Encoding: chunked\r\n\r\n", QByteArray::number(20, 16) + ";ext=1\r\n" + body.left(20) + "\r\n",
        QByteArray::number(body.size() - 20, 16) + "\r\n" + body.mid(20) + "\r\n0\r\n\r\n"
    } << 200;
    // An HTTP/1.0 request needs no Host header and is served.
    QTest::newRow("HTTP/1.0 without host")
        << QList<QByteArray> { "GET /rest/v1/global_item_dictionary HTTP/1.0\r\n\r\n" } << 200;
}

void TstLocalBackendHttpLimits::wellFormedRequestsAreServed()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(int, status);
    TestEnv env;
    BackendFixture f;
    RawClient client(f.backend->port());
    QVERIFY(client.waitConnected());
    const QByteArray key = "apikey: " + f.backend->anonKey().toLatin1() + "\r\n";
    bool keyed = false;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        QByteArray piece = pieces[i];
        // The key goes in after the first line end that a piece holds whole.
        if (!keyed && piece.contains("\r\n")) {
            piece.insert(piece.indexOf("\r\n") + 2, key);
            keyed = true;
        }
        client.write(piece);
        client.socket.flush();
        QTest::qWait(30); // each piece arrives on its own; nothing is answered before the request is whole
        // Until the last piece is sent, the server must not have answered anything.
        QVERIFY2(client.received.isEmpty() || i == pieces.size() - 1, client.received.constData());
    }
    QTRY_VERIFY_WITH_TIMEOUT(!client.body().isEmpty(), kWaitMs);
    QCOMPARE(client.status(), status);
}

// Each row stops partway through a request: before any byte, inside the head, inside a 100-byte
// body, or inside a chunk.
void TstLocalBackendHttpLimits::stalledConnectionsAreClosed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("nothing sent") << QByteArray();
    QTest::newRow("half a head") << QByteArray("GET /rest/v1/global_item_dictionary HTTP/1.1\r\nHost: x\r\n");
    QTest::newRow("half a body") << QByteArray(
        "POST /auth/v1/signup HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"email\"");
    QTest::newRow("half a chunked body") << QByteArray(
        "POST /auth/v1/signup HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n{\"em");
}

void TstLocalBackendHttpLimits::stalledConnectionsAreClosed()
{
    QFETCH(QByteArray, bytes);
    TestEnv env;
    BackendFixture f(shortLimits());
    RawClient client(f.backend->port());
    QVERIFY(client.waitConnected());
    client.write(bytes);
    QTRY_VERIFY_WITH_TIMEOUT(client.closed, kWaitMs);
    // Short limits make the server drop these within kWaitMs.
    QCOMPARE(client.status(), 0); // dropped, never answered as if complete
    QVERIFY(f.answers());
}

void TstLocalBackendHttpLimits::keptAliveConnectionServesManyRequestsThenIdlesOut()
{
    TestEnv env;
    BackendFixture f(shortLimits());
    RawClient client(f.backend->port());
    QVERIFY(client.waitConnected());
    const QByteArray request = "GET /rest/v1/global_item_dictionary?limit=1 HTTP/1.1\r\nHost: x\r\napikey: "
        + f.backend->anonKey().toLatin1() + "\r\n\r\n";
    // Two pipelined and one later: all answered in order on the one connection.
    client.write(request + request);
    // Both answers must arrive before the third request is written, so a count of 3 can only come
    // from the later request.
    QTRY_COMPARE_WITH_TIMEOUT(client.received.count("HTTP/1.1 200"), 2, kWaitMs);
    client.write(request);
    QTRY_COMPARE_WITH_TIMEOUT(client.received.count("HTTP/1.1 200"), 3, kWaitMs);
    // After three answers the connection is still open; only the 600 ms idle limit closes it.
    QVERIFY(!client.closed);
    // Then left idle: closed.
    QTRY_VERIFY_WITH_TIMEOUT(client.closed, kWaitMs);
    QVERIFY(f.answers());
}

void TstLocalBackendHttpLimits::pipelinedRequestsWaitForTheClientToReadAndAreAllAnswered()
{
    TestEnv env;
    ServerLimits limits;
    // About 200 KB per answer against a 256 KB limit means that only one or two unread answers may
    // wait on the server.
    limits.maxUnsentAnswerBytes = 256 * 1024;
    BackendFixture f(limits);
    // Each answer is the whole dictionary, about 200 KB: all of them together are many times what the sockets'
    // own buffers hold, so answers a client leaves unread back up on the server.
    for (int i = 0; i < 4; ++i)
        f.backend->upsertRow("global_item_dictionary",
                             { { "item_id", QString("big%1").arg(i) }, { "item_name", QString(50000, u'x') } });
    QTcpSocket client;
    client.setReadBufferSize(4096); // reads nothing for now
    client.connectToHost(QHostAddress::LocalHost, f.backend->port());
    QVERIFY(client.waitForConnected(kWaitMs));
    const QByteArray request = "GET /rest/v1/global_item_dictionary HTTP/1.1\r\nHost: x\r\napikey: "
        + f.backend->anonKey().toLatin1() + "\r\n\r\n";
    constexpr int kRequests = 100;
    f.backend->clearCallLog();
    // All 100 requests go out in one write, pipelined on the one connection.
    client.write(request.repeated(kRequests));
    // The call-log size stands for how many requests the server has taken up.
    const auto taken = [&] { return f.backend->callLog().size(); };
    QTRY_VERIFY_WITH_TIMEOUT(taken() >= 2, kWaitMs);
    // Further requests wait until the client takes its answers, instead of piling up answers in memory.
    QVERIFY(!QTest::qWaitFor([&] { return taken() >= kRequests; }, 2000));

    // Once it reads, every request is answered, in order, on the one connection.
    client.setReadBufferSize(0);
    QByteArray received;
    QObject::connect(&client, &QTcpSocket::readyRead, [&] { received += client.readAll(); });
    // Data may already be buffered before the slot was connected, so it is drained once by hand.
    received += client.readAll();
    // The timeout is 4 × kWaitMs, 32 s, for roughly 100 × 200 KB of answers.
    QTRY_COMPARE_WITH_TIMEOUT(received.count("HTTP/1.1 200"), qsizetype(kRequests), 4 * kWaitMs);
    QCOMPARE(client.state(), QAbstractSocket::ConnectedState);
}

void TstLocalBackendHttpLimits::connectionCapAnswers503()
{
    TestEnv env;
    ServerLimits limits;
    // The probe plus three raw clients make four connections, which fills the cap.
    limits.maxConnections = 4;
    BackendFixture f(limits);
    // A realtime socket counts like an HTTP connection.
    RealtimeProbe probe(*f.backend);
    QVERIFY(probe.waitConnected());
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<RawClient>(f.backend->port()));
        QVERIFY(held.back()->waitConnected());
    }
    QTest::qWait(50); // let the server take them: its count of open connections is its own
    // The fifth connection gets 503 and is closed, with "503" as the string code in its JSON body.
    RawClient extra(f.backend->port());
    QTRY_VERIFY_WITH_TIMEOUT(extra.closed, kWaitMs);
    QCOMPARE(extra.status(), 503);
    QCOMPARE(QJsonDocument::fromJson(extra.body()).object().value("code").toString(), QString("503"));
    // Reaching the cap must not touch connections already held.
    QVERIFY(!held.front()->closed);

    // Freed places are given again.
    held.clear();
    probe.socket.close();
    // f.answers() can only succeed once a place under the cap has been freed again.
    QTRY_VERIFY_WITH_TIMEOUT(f.answers(), kWaitMs);
}

void TstLocalBackendHttpLimits::connectionFloodIsCutOff()
{
    TestEnv env;
    ServerLimits limits;
    limits.maxConnections = 4;
    BackendFixture f(limits);
    std::vector<std::unique_ptr<RawClient>> held;
    // These four fill the cap before the flood begins.
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<RawClient>(f.backend->port()));
        QVERIFY(held.back()->waitConnected());
    }
    QTest::qWait(50); // let the server take them: its count of open connections is its own
    // In waves the listen queue can take (a larger burst waits in the kernel, not here).
    std::vector<std::unique_ptr<RawClient>> flood;
    // Four waves of 30, with 20 ms between them, add 120 connections beyond the cap.
    for (int wave = 0; wave < 4; ++wave) {
        for (int i = 0; i < 30; ++i)
            flood.push_back(std::make_unique<RawClient>(f.backend->port()));
        QTest::qWait(20);
    }
    // Every one beyond the cap ends soon, answered 503 or cut off; none is kept open.
    const auto allClosed
        = [&] { return std::all_of(flood.begin(), flood.end(), [](const auto& c) { return c->closed; }); };
    // Each flooding client must end. Some may be cut off without any answer, so only at least one
    // 503 is required.
    QTRY_VERIFY_WITH_TIMEOUT(allClosed(), kWaitMs);
    int answered = 0;
    for (const auto& c : flood)
        answered += c->status() == 503 ? 1 : 0;
    QVERIFY(answered > 0);
    // The held connections stay open through the flood.
    for (const auto& c : held)
        QVERIFY(!c->closed);
    held.clear();
    QTRY_VERIFY_WITH_TIMEOUT(f.answers(), kWaitMs);
}

void TstLocalBackendHttpLimits::upgradeOnKeptAliveConnection()
{
    TestEnv env;
    BackendFixture f;
    RawClient client(f.backend->port());
    QVERIFY(client.waitConnected());
    const QByteArray key = f.backend->anonKey().toLatin1();
    client.write("GET /rest/v1/global_item_dictionary?limit=1 HTTP/1.1\r\nHost: x\r\napikey: " + key + "\r\n\r\n");
    // Waits for the head and then for the full body length, so no part of the first answer is
    // still to come when received is cleared.
    QTRY_VERIFY_WITH_TIMEOUT(client.received.startsWith("HTTP/1.1 200") && !client.body().isNull(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(client.received.size() >= client.received.indexOf("\r\n\r\n") + 4 + client.body().size(),
                             kWaitMs);
    client.received.clear();
    client.write("GET /realtime/v1/websocket?apikey=" + key
                 + "&vsn=1.0.0 HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                   "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(client.received.contains("\r\n\r\n"), kWaitMs);
    QVERIFY2(client.received.startsWith("HTTP/1.1 101"), client.received.constData());
    // The 101 answer must carry the accept value that the WebSocket handshake derives from the
    // Sec-WebSocket-Key sent above.
    QVERIFY(client.received.contains("s3pPLMBiTxaQ9kYGzzhZRbK+xOo="));
    client.received.clear();
    // A heartbeat on the phoenix topic must be answered with a phx_reply that echoes ref "7".
    client.write(maskedTextFrame(R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"7"})"));
    QTRY_VERIFY_WITH_TIMEOUT(client.received.contains("phx_reply"), kWaitMs);
    QVERIFY(client.received.contains("\"ref\":\"7\""));
}

void TstLocalBackendHttpLimits::oversizedWebSocketMessageClosesOnlyThatSocket()
{
    TestEnv env;
    BackendFixture f;
    RealtimeProbe big(*f.backend);
    RealtimeProbe other(*f.backend);
    QVERIFY(big.waitConnected());
    QVERIFY(other.waitConnected());
    QSignalSpy closed(&big.socket, &QWebSocket::disconnected);
    // 2 MB of text exceeds the server's message limit, so this socket alone is closed.
    big.socket.sendTextMessage(QString(2 * 1024 * 1024, QLatin1Char('x')));
    QVERIFY(closed.wait(kWaitMs));
    // The other socket's heartbeat must still be answered, matched by its ref "1".
    other.sendFrame({ { "topic", "phoenix" }, { "event", "heartbeat" }, { "payload", QJsonObject() }, { "ref", "1" } });
    QVERIFY(!other.waitFor([](const QJsonObject& fr) { return fr.value("ref") == QLatin1String("1"); }).isEmpty());
    QVERIFY(f.answers());
}

void TstLocalBackendHttpLimits::silentRealtimeSocketIsClosed()
{
    TestEnv env;
    BackendFixture f(shortLimits());
    RealtimeProbe silent(*f.backend);
    RealtimeProbe beating(*f.backend);
    QVERIFY(silent.waitConnected());
    QVERIFY(beating.waitConnected());
    QSignalSpy closed(&silent.socket, &QWebSocket::disconnected);
    QSignalSpy beatingClosed(&beating.socket, &QWebSocket::disconnected);
    int ref = 0;
    QTimer heart;
    // Every 100 ms this socket sends a heartbeat with a fresh ref, which keeps it alive under the
    // short limits.
    QObject::connect(&heart, &QTimer::timeout, [&] {
        beating.sendFrame({ { "topic", "phoenix" },
                            { "event", "heartbeat" },
                            { "payload", QJsonObject() },
                            { "ref", QString::number(++ref) } });
    });
    heart.start(100);
    // The socket that sends nothing is closed, and the beating one stays connected.
    QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, kWaitMs);
    QCOMPARE(beatingClosed.size(), 0);
    QCOMPARE(beating.socket.state(), QAbstractSocket::ConnectedState);
}

void TstLocalBackendHttpLimits::realtimeSocketThatNeverReadsIsDropped()
{
    TestEnv env;
    ServerLimits limits;
    // Unread realtime output past 256 KB on one socket gets that socket dropped.
    limits.maxWebSocketBacklogBytes = 256 * 1024;
    BackendFixture f(limits);
    const auto [uid, token] = f.signUp("a@example.com");
    RealtimeProbe other(*f.backend);
    QVERIFY(other.waitConnected());
    // A second socket joins "kept", to show later that only the unread socket is dropped.
    QCOMPARE(other.join("kept", {}, token).value("payload").toObject().value("status").toString(), QString("ok"));

    RawClient client(f.backend->port());
    QVERIFY(client.waitConnected());
    client.write("GET /realtime/v1/websocket?apikey=" + f.backend->anonKey().toLatin1()
                 + "&vsn=1.0.0 HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                   "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(client.received.startsWith("HTTP/1.1 101"), kWaitMs);
    client.write(maskedTextFrame(R"({"topic":"realtime:unread","event":"phx_join","ref":"1","join_ref":"1",)"
                                 R"("payload":{"config":{"postgres_changes":[]},"access_token":")"
                                 + token.toLatin1() + R"("}})"));
    // A channel count of 1 confirms that the raw socket's join was accepted before it stops
    // reading.
    QTRY_COMPARE_WITH_TIMEOUT(f.backend->realtimeChannelCount("realtime:unread"), 1, kWaitMs);

    // From now on the client reads nothing, while it asks for answers of 30 MB in all: far more than the sockets'
    // own buffers take, so the rest would wait in the server.
    QObject::disconnect(&client.socket, &QTcpSocket::readyRead, nullptr, nullptr);
    // A 1-byte read buffer keeps the client from draining the socket.
    client.socket.setReadBufferSize(1);
    // Each reply echoes the 60000-byte ref, so 500 heartbeats ask for about 500 × 60000 =
    // 30,000,000 bytes.
    const QByteArray heartbeat = maskedTextFrame(R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":")"
                                                 + QByteArray(60000, 'r') + R"("})");
    for (int i = 0; i < 500; ++i)
        client.write(heartbeat);
    // Dropping the socket removes its channel, while "kept" on the other socket survives and still
    // completes a round trip.
    QTRY_COMPARE_WITH_TIMEOUT(f.backend->realtimeChannelCount("realtime:unread"), 0, kWaitMs);
    QCOMPARE(f.backend->realtimeChannelCount("realtime:kept"), 1);
    QVERIFY(other.roundTrip());
    QVERIFY(f.answers());
}

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstLocalBackendHttpLimits)
#include "tst_local_backend_http_limits.moc"
