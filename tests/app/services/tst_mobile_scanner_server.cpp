/*
 * Tests the WebSocket server that takes barcodes from a paired phone and types them as key events.
 * The tests cover choosing an address, handling the pairing token, checking the handshake, parsing
 * and cleaning messages, connection limits and timeouts, and shutdown. Most tests build a Bridge,
 * call start() and then connect. A ScannerPhoneClient speaks WebSocket and collects the server's
 * answers, while raw QTcpSockets write hand-built HTTP and frame bytes to probe refusals. The
 * server's log category is captured so tests can check both what is logged and that the token
 * never appears.
 */
#include "message_log_capture.h"
#include "platform/preferences.h"
#include "recording_key_injector.h"
#include "scanner_phone_client.h"
#include "services/mobile_scanner_server.h"
#include "services/mobile_scanner_service.h"
#include "test_env.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <qcorotask.h>

#include <memory>

using Interfaces = QList<MobileScannerServer::Interface>;
// Registers the list type so QTest::addColumn<Interfaces> and QFETCH can store it in data rows.
Q_DECLARE_METATYPE(Interfaces)

namespace {

// Preferences key that holds the pairing token; tests read it and seed it directly to control what
// the server uses.
const QString TokenKey = QStringLiteral("corvanta_scanner_pair_token");

// A server on an ephemeral port of 127.0.0.1 with a recording keyboard.
struct Bridge
{
    // Declared first because members are built in order: prefs needs env's directory and the
    // server needs prefs.
    TestEnv env;
    Preferences prefs { env.path() + "/preferences.json" };
    // Port 0 lets the system pick a free port, so tests read it back with server.port() instead of
    // assuming one.
    MobileScannerServer server { prefs, 0 };
    // The tests read the text typed for each barcode through typedText() and keys().
    RecordingKeyInjector keys;

    // start() yields an error message; an empty string means the server is listening.
    bool start() { return QCoro::waitFor(server.start()).isEmpty(); }
    // Reads the token the server stored, so tests can pair with the real value or a damaged copy
    // of it.
    QString token() const { return prefs.stringOr(TokenKey); }
    QUrl url(const QString& path = "/", const QString& token = {}) const
    {
        // With the default empty token the URL still carries "token=" with nothing after it, which
        // the server must refuse.
        return QUrl(QStringLiteral("ws://127.0.0.1:%1%2?token=%3").arg(server.port()).arg(path, token));
    }
};

// Sends raw bytes to the server and answers everything it wrote back before closing.
QByteArray rawExchange(quint16 port, const QByteArray& request)
{
    // Blocking calls keep the exchange linear; each wait is capped at five seconds and an empty
    // result means connect or close timed out.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(request);
    QByteArray answer;
    // Collects data until the server closes the socket, because every refusal tested here ends
    // with the server hanging up.
    if (!QTest::qWaitFor(
            [&] {
                answer += socket.readAll();
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            5000))
        return {};
    // Appends anything that arrived together with the close, after the last poll.
    return answer + socket.readAll();
}

// Builds a complete upgrade request whose target carries any query, so only the target differs
// between tests.
QByteArray handshake(const QByteArray& target)
{
    return "GET " + target
        + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

// Expected acknowledgement for a barcode; arg() inserts the value unescaped, so test values must
// not need JSON escaping.
QString ack(const QString& value)
{
    return QStringLiteral(R"({"type":"barcode_received","value":"%1"})").arg(value);
}

// Exact text the server sends back to a ready message.
const QString ReadyAnswer = QStringLiteral(R"({"type":"connection","status":"connected"})");

} // namespace

class TstMobileScannerServer : public QObject
{
    Q_OBJECT
private slots:
    // Pins the server's address to loopback for every test; the tests that change it restore it
    // through scope guards.
    void initTestCase() { qputenv("CORVANTA_SCANNER_ADDRESS", "127.0.0.1"); }

    void choosesAddressByInterfaceName_data()
    {
        QTest::addColumn<Interfaces>("interfaces");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("logLine");
        // Interface names decide preference: "Wi-Fi" outranks "vEthernet (WSL)" even though the
        // latter contains "Ethernet".
        QTest::newRow("wi-fi beats WSL although vEthernet says ethernet")
            << Interfaces { { "Wi-Fi", { "192.168.1.20" } }, { "vEthernet (WSL)", { "172.20.0.1" } } } << "192.168.1.20"
            << "Selected physical network IP: 192.168.1.20";
        // Among preferred interfaces the first one listed wins, so "Ethernet 2" beats a later
        // "Wi-Fi".
        QTest::newRow("first preferred in interface order")
            << Interfaces { { "Ethernet 2", { "10.0.0.5" } }, { "Wi-Fi", { "192.168.0.7" } } } << "10.0.0.5"
            << "Selected physical network IP: 10.0.0.5";
        QTest::newRow("plain interface") << Interfaces { { "Local Area Connection* 3", { "192.168.137.1" } } }
                                         << "192.168.137.1"
                                         << "Selected network IP: 192.168.137.1";
        QTest::newRow("only virtual") << Interfaces { { "VPN Client", { "10.8.0.2" } } } << "10.8.0.2"
                                      << "Only virtual/private network IPs found. Using: 10.8.0.2";
        // Public addresses are skipped even on a preferred interface, so the private second
        // address of "Ethernet" is chosen.
        QTest::newRow("public addresses do not count")
            << Interfaces { { "Wi-Fi", { "203.0.113.9" } }, { "Ethernet", { "8.8.8.8", "192.168.5.5" } } }
            << "192.168.5.5"
            << "Selected physical network IP: 192.168.5.5";
        // No private address yields an empty result, and the empty logLine skips the log check.
        QTest::newRow("only public") << Interfaces { { "Wi-Fi", { "203.0.113.9" } } } << ""
                                     << "";
    }

    void choosesAddressByInterfaceName()
    {
        QFETCH(Interfaces, interfaces);
        QFETCH(QString, address);
        QFETCH(QString, logLine);
        // Capture starts before the call so the selection message is recorded.
        MessageLogCapture log({ "corvanta.scanner" });
        QCOMPARE(MobileScannerServer::chooseLocalIPv4(interfaces), address);
        if (!logLine.isEmpty())
            QVERIFY(log.contains(logLine));
    }

    void startFailsWithoutPrivateAddress()
    {
        // With the override removed the server must rely on the lister, whose only address is
        // public.
        qunsetenv("CORVANTA_SCANNER_ADDRESS");
        // The guard restores the loopback override even if a check fails, so later tests are not
        // affected.
        auto restore = qScopeGuard([] { qputenv("CORVANTA_SCANNER_ADDRESS", "127.0.0.1"); });
        Bridge b;
        b.server.setInterfaceLister([] { return Interfaces { { "Wi-Fi", { "203.0.113.9" } } }; });
        QCOMPARE(QCoro::waitFor(b.server.start()), QStringLiteral("Could not find local network address."));
        QVERIFY(!b.server.isRunning());
        QVERIFY(b.server.localIp().isEmpty());
        QVERIFY(b.server.pairingUrl().isEmpty());
    }

    void addressVariableOverridesListing()
    {
        Bridge b;
        b.server.setInterfaceLister([] { return Interfaces { { "Wi-Fi", { "192.168.1.20" } } }; });
        QVERIFY(b.start());
        QCOMPARE(b.server.localIp(), QStringLiteral("127.0.0.1"));

        // An unparseable override is ignored after a restart, and the listed Wi-Fi address is used
        // instead.
        qputenv("CORVANTA_SCANNER_ADDRESS", "not-an-address");
        auto restore = qScopeGuard([] { qputenv("CORVANTA_SCANNER_ADDRESS", "127.0.0.1"); });
        b.server.stop();
        QVERIFY(b.start());
        QCOMPARE(b.server.localIp(), QStringLiteral("192.168.1.20"));
    }

    void privateAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("isPrivate");
        // Rows 172.15 and 172.32 bound the 172.16–172.31 block from both sides.
        QTest::newRow("172.15 below the range") << "172.15.1.1" << false;
        QTest::newRow("172.32 above the range") << "172.32.0.1" << false;
        QTest::newRow("172.16 first") << "172.16.0.1" << true;
        QTest::newRow("172.31 last") << "172.31.255.255" << true;
        QTest::newRow("10/8") << "10.200.3.4" << true;
        QTest::newRow("192.168/16") << "192.168.0.1" << true;
        QTest::newRow("192.169") << "192.169.0.1" << false;
        QTest::newRow("public") << "203.0.113.9" << false;
        // A three-part address is refused, so exactly four dot-separated parts are needed.
        QTest::newRow("three parts") << "10.0.0" << false;
        QTest::newRow("second part not a number") << "10.x.0.1" << false;
        // Letters in the last two parts still count as private, showing that only the first two
        // parts are parsed.
        QTest::newRow("last two parts not examined") << "10.0.a.b" << true;
    }

    void privateAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, isPrivate);
        QCOMPARE(MobileScannerServer::isPrivateIPv4(address), isPrivate);
    }

    void paddedStoredTokenIsUsedTrimmed()
    {
        Bridge b;
        // Padding around a stored token is trimmed before it goes into the pairing URL.
        b.prefs.setString(TokenKey, "  abcDEF123_-abcDEF123_-abcDEF123  ");
        QVERIFY(b.start());
        QVERIFY(b.server.pairingUrl().endsWith("/?token=abcDEF123_-abcDEF123_-abcDEF123"));
        QVERIFY(b.server.pairingUrl().startsWith(QStringLiteral("ws://127.0.0.1:%1/").arg(b.server.port())));
    }

    void blankStoredTokenIsReplacedAndStored()
    {
        Bridge b;
        b.prefs.setString(TokenKey, "   ");
        QVERIFY(b.start());
        const QString token = b.token();
        // A blank stored value is replaced with a fresh 32-character token over letters, digits,
        // '_' and '-'.
        QVERIFY2(QRegularExpression("^[A-Za-z0-9_-]{32}$").match(token).hasMatch(), qPrintable(token));
        QVERIFY(b.server.pairingUrl().endsWith("?token=" + token));

        // Kept across a restart, and in the preferences after stop.
        b.server.stop();
        // Stopping clears the URL but leaves the token in preferences, so a restart pairs the same
        // phone again.
        QVERIFY(b.server.pairingUrl().isEmpty());
        QCOMPARE(b.token(), token);
        QVERIFY(b.start());
        QVERIFY(b.server.pairingUrl().endsWith("?token=" + token));

        // Two fresh tokens must differ, which rules out a fixed value.
        QVERIFY(MobileScannerServer::generatePairToken() != MobileScannerServer::generatePairToken());
    }

    void tokenComparison_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("equal");
        QTest::newRow("same") << "abc"
                              << "abc" << true;
        QTest::newRow("prefix") << "ab"
                                << "abc" << false;
        QTest::newRow("longer") << "abcd"
                                << "abc" << false;
        QTest::newRow("case") << "ABC"
                              << "abc" << false;
        // Two empty strings are never equal, so an empty stored or given token cannot open the
        // server.
        QTest::newRow("both empty") << ""
                                    << "" << false;
    }

    void tokenComparison()
    {
        QFETCH(QString, given);
        QFETCH(QString, expected);
        QFETCH(bool, equal);
        QCOMPARE(MobileScannerServer::tokensEqual(given, expected), equal);
    }

    void plainGetGets400()
    {
        Bridge b;
        QVERIFY(b.start());
        const QByteArray answer
            = rawExchange(b.server.port(), "GET /?token=" + b.token().toUtf8() + " HTTP/1.1\r\nHost: x\r\n\r\n");
        QVERIFY2(answer.startsWith("HTTP/1.1 400"), answer.constData());
        QVERIFY(answer.endsWith("\r\n\r\n")); // empty body
        QVERIFY(!b.server.isMobileConnected());
    }

    // A handshake with the right token that a strict reader would not take the same way is refused, not guessed.
    void malformedHandshakeGets400_data()
    {
        QTest::addColumn<QByteArray>("request");
        const QByteArray upgrade = "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                                   "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
        // "%1" is replaced with the real token in the test, so only the malformed framing can
        // cause the refusal.
        QTest::newRow("bare line feeds") << QByteArray("GET /?token=%1 HTTP/1.1\nHost: x\n" + upgrade + "\r\n");
        QTest::newRow("no host") << QByteArray("GET /?token=%1 HTTP/1.1\r\n" + upgrade + "\r\n");
        QTest::newRow("two hosts") << QByteArray("GET /?token=%1 HTTP/1.1\r\nHost: x\r\nHost: y\r\n" + upgrade
                                                 + "\r\n");
        QTest::newRow("binary") << QByteArray("\x16\x03\x01\x02%1\r\n\r\n");
    }
    void malformedHandshakeGets400()
    {
        QFETCH(QByteArray, request);
        Bridge b;
        QVERIFY(b.start());
        const QByteArray answer = rawExchange(b.server.port(), request.replace("%1", b.token().toUtf8()));
        QVERIFY2(answer.startsWith("HTTP/1.1 400"), answer.constData());
        QVERIFY(!b.server.isMobileConnected());
    }

    void badTokenGets401BeforeUpgrade_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("no query") << QByteArray("/");
        QTest::newRow("other parameter") << QByteArray("/?tok=x");
        QTest::newRow("wrong token") << QByteArray("/?token=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
        QTest::newRow("empty token") << QByteArray("/?token=");
    }

    void badTokenGets401BeforeUpgrade()
    {
        QFETCH(QByteArray, target);
        Bridge b;
        QVERIFY(b.start());
        MessageLogCapture log({ "corvanta.scanner" });
        const QByteArray answer = rawExchange(b.server.port(), handshake(target));
        QVERIFY2(answer.startsWith("HTTP/1.1 401"), answer.constData());
        // The 401 must come before any upgrade, so no switching response appears in the answer.
        QVERIFY(!answer.contains("101"));
        QVERIFY(log.contains("Rejected scanner connection: invalid token"));
        QVERIFY(!b.server.isMobileConnected());

        // A real client is refused the same way.
        ScannerPhoneClient phone;
        QVERIFY(!phone.open(b.url("/", "wrong")));
        // After a refusal no QTcpSocket child of the server may remain.
        QTRY_COMPARE(b.server.findChildren<QTcpSocket*>().size(), 0); // refused sockets are freed
    }

    void truncatedTokenIsRefused()
    {
        Bridge b;
        QVERIFY(b.start());
        // Drops the last of the 32 characters; a prefix of the right token must fail like any
        // wrong one.
        const QByteArray answer = rawExchange(b.server.port(), handshake("/?token=" + b.token().left(31).toUtf8()));
        QVERIFY2(answer.startsWith("HTTP/1.1 401"), answer.constData());
    }

    void rightTokenConnectsOnAnyPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("root") << "/";
        // The path is not checked; the token alone authorizes the connection.
        QTest::newRow("other path") << "/scanner/link";
    }

    void rightTokenConnectsOnAnyPath()
    {
        QFETCH(QString, path);
        Bridge b;
        QVERIFY(b.start());
        MessageLogCapture log({ "corvanta.scanner" });
        ScannerPhoneClient phone;
        QVERIFY(phone.open(b.url(path, b.token())));
        QTRY_VERIFY(b.server.isMobileConnected());
        QVERIFY(log.contains("Mobile Scanner connected."));
        QVERIFY(log.contains("Path: " + path));

        phone.socket().close();
        QTRY_VERIFY(!b.server.isMobileConnected());
        QVERIFY(log.contains("Mobile Scanner disconnected."));
        // Once the phone closes, its socket must be released as well.
        QTRY_COMPARE(b.server.findChildren<QTcpSocket*>().size(), 0);
    }

    void newestPhoneWins()
    {
        Bridge b;
        QVERIFY(b.start());
        ScannerPhoneClient first;
        ScannerPhoneClient second;
        QVERIFY(first.open(b.url("/", b.token())));
        QTRY_VERIFY(b.server.isMobileConnected());
        QVERIFY(second.open(b.url("/", b.token())));
        // Opening a second phone closes the first.
        QVERIFY(first.waitForClosed());
        // The first phone's disconnect must not clear the connected state that now belongs to the
        // second.
        QVERIFY(b.server.isMobileConnected()); // the first one's close does not forget the second

        second.sendReady();
        QVERIFY(second.waitForAnswers(1));
        QCOMPARE(second.answers(), QStringList { ReadyAnswer });
        // Answers go only to the newest phone.
        QVERIFY(first.answers().isEmpty());
    }

    void readyGetsExactlyTheConnectionObject()
    {
        Bridge b;
        QVERIFY(b.start());
        MessageLogCapture log({ "corvanta.scanner" });
        ScannerPhoneClient phone;
        QVERIFY(phone.open(b.url("/", b.token())));
        phone.sendReady();
        QVERIFY(phone.waitForAnswers(1));
        QCOMPARE(phone.answers().first(), ReadyAnswer);
        QVERIFY(log.contains("Corvanta Scanner is ready."));
    }

    void barcodes_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("keyEvents");
        const QString longest(128, QLatin1Char('7'));
        // Each row expects one down and one up event per UTF-16 unit: 13 digits give 26 events and
        // "A😀" is three units, so 6.
        QTest::newRow("padded EAN-13") << R"({"type":"barcode","value":"  4006381333931 "})"
                                       << "4006381333931" << 26;
        QTest::newRow("number value") << R"({"type":"barcode","value":12345})"
                                      << "12345" << 10;
        QTest::newRow("outside the BMP") << QString::fromUtf8(R"({"type":"barcode","value":"A😀"})")
                                         << QString::fromUtf8("A😀") << 6;
        QTest::newRow("control characters dropped") << R"({"type":"barcode","value":"12\n34\t5\r6\u001b7\u0085"})"
                                                    << "1234567" << 14;
        // Zero-width and direction-control format characters are removed too, leaving 12345 and 10
        // events.
        QTest::newRow("format characters dropped") << R"({"type":"barcode","value":"12\u200b34\u202e5\u2066"})"
                                                   << "12345" << 10;
        // 128 characters is the largest value typed, giving 256 events; the ignored rows show that
        // 129 is refused.
        QTest::newRow("128 characters") << QStringLiteral(R"({"type":"barcode","value":"%1"})").arg(longest) << longest
                                        << 256;
    }

    void barcodes()
    {
        QFETCH(QString, message);
        QFETCH(QString, typed);
        QFETCH(int, keyEvents);
        Bridge b;
        QVERIFY(b.start());
        MessageLogCapture log({ "corvanta.scanner" });
        ScannerPhoneClient phone;
        QVERIFY(phone.open(b.url("/", b.token())));
        phone.send(message);
        QVERIFY(phone.waitForAnswers(1));
        QCOMPARE(phone.answers().first(), ack(typed));
        QCOMPARE(b.keys.typedText(), typed);
        QCOMPARE(b.keys.keys().size(), keyEvents);
        // Events must come in pairs: a key down, then an up for the same unit.
        for (int i = 0; i < b.keys.keys().size(); i += 2) {
            QVERIFY(b.keys.keys()[i].down);
            QVERIFY(!b.keys.keys()[i + 1].down);
            QCOMPARE(b.keys.keys()[i + 1].unit, b.keys.keys()[i].unit);
        }
        QVERIFY(log.contains("Barcode received: " + typed));
        QVERIFY(log.contains("Barcode sent to active Windows application: " + typed));
    }

    void ignoredMessages_data()
    {
        QTest::addColumn<QString>("message");
        QTest::newRow("no value") << R"({"type":"barcode"})";
        QTest::newRow("null value") << R"({"type":"barcode","value":null})";
        QTest::newRow("blank value") << R"({"type":"barcode","value":"   "})";
        QTest::newRow("only control characters") << R"({"type":"barcode","value":"\u0007\u001b"})";
        // One character over the limit is dropped whole, not cut short.
        QTest::newRow("129 characters")
            << QStringLiteral(R"({"type":"barcode","value":"%1"})").arg(QString(129, QLatin1Char('1')));
        QTest::newRow("unknown type") << R"({"type":"hello","value":"123"})";
        QTest::newRow("type not text") << R"({"type":7,"value":"123"})";
        // A JSON array is ignored even when its element is a valid barcode object.
        QTest::newRow("array") << R"([{"type":"barcode","value":"123"}])";
        QTest::newRow("not JSON") << "barcode 123";
    }

    // Nothing is typed and nothing answered; the following ready message proves the link is still up
    // and that no answer was queued ahead of it.
    void ignoredMessages()
    {
        QFETCH(QString, message);
        Bridge b;
        QVERIFY(b.start());
        MessageLogCapture log({ "corvanta.scanner" });
        ScannerPhoneClient phone;
        QVERIFY(phone.open(b.url("/", b.token())));
        phone.send(message);
        phone.sendReady();
        QVERIFY(phone.waitForAnswers(1));
        QCOMPARE(phone.answers().first(), ReadyAnswer);
        QVERIFY(b.keys.keys().isEmpty());
        QVERIFY(phone.isConnected());
        // Only text that is not JSON at all is expected to log an invalid-message line.
        if (message == "barcode 123")
            QVERIFY(log.hasLineStartingWith("Invalid scanner message: "));
    }

    void binaryMessagesAreTakenAsText()
    {
        Bridge b;
        QVERIFY(b.start());
        ScannerPhoneClient phone;
        QVERIFY(phone.open(b.url("/", b.token())));
        // A binary frame with the same JSON is handled like text; the escaped newline is removed,
        // so "12" is typed.
        phone.socket().sendBinaryMessage(R"({"type":"barcode","value":"1\n2"})");
        QVERIFY(phone.waitForAnswers(1));
        QCOMPARE(phone.answers().first(), ack("12"));
        QCOMPARE(b.keys.typedText(), QStringLiteral("12"));
    }

    void messagesOver4KiBAreRefused()
    {
        Bridge b;
        QVERIFY(b.start());
        ScannerPhoneClient phone;
        QVERIFY(phone.open(b.url("/", b.token())));
        // Padding of 5000 characters makes the message larger than 4 KiB even though its barcode
        // is valid.
        const QString big = QStringLiteral(R"({"type":"barcode","value":"123","pad":"%1"})").arg(QString(5000, 'x'));
        phone.send(big);
        QVERIFY(phone.waitForClosed());
        // The server closes with the too-much-data code instead of ignoring the message, and
        // nothing is typed.
        QCOMPARE(phone.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
        QVERIFY(b.keys.keys().isEmpty());
        QTRY_VERIFY(!b.server.isMobileConnected());
    }

    void typingFailureIsLoggedAndStillAcknowledged()
    {
        Bridge b;
        QVERIFY(b.start());
        MessageLogCapture log({ "corvanta.scanner" });
        // Makes the injector fail so the error path of typing is taken.
        b.keys.failWith("access denied");
        ScannerPhoneClient phone;
        QVERIFY(phone.open(b.url("/", b.token())));
        phone.sendBarcode("555");
        QVERIFY(phone.waitForAnswers(1));
        // The phone still gets its acknowledgement, but the sent line is not logged.
        QCOMPARE(phone.answers().first(), ack("555"));
        QVERIFY(log.contains("Windows keyboard send error: access denied"));
        QVERIFY(!log.hasLineStartingWith("Barcode sent to active Windows application: "));
    }

    void tokenIsNeverLogged()
    {
        // Captures every category under the prefix from before the Bridge exists, so start, the
        // refused attempt, a barcode and stop are all covered.
        MessageLogCapture log({ "corvanta.*" });
        QString token;
        {
            Bridge b;
            QVERIFY(b.start());
            token = b.token();
            rawExchange(b.server.port(), handshake("/x?token=wrong"));
            ScannerPhoneClient phone;
            QVERIFY(phone.open(b.url("/p", token)));
            phone.sendBarcode("42");
            QVERIFY(phone.waitForAnswers(1));
            b.server.stop();
        }
        QVERIFY(log.contains("Mobile Scanner Server started"));
        QVERIFY(log.contains("PC IP: 127.0.0.1"));
        QVERIFY(log.contains("Mobile Scanner Server stopped."));
        QVERIFY(!log.mentions(token));
        // Neither the token nor the query key may appear, even for the refused "wrong" attempt.
        QVERIFY(!log.mentions("token="));
    }

    void stopDisconnectsAndClears()
    {
        Bridge b;
        QVERIFY(b.start());
        ScannerPhoneClient phone;
        QVERIFY(phone.open(b.url("/", b.token())));
        QTRY_VERIFY(b.server.isMobileConnected());
        const quint16 port = b.server.port();
        b.server.stop();
        QVERIFY(!b.server.isRunning());
        QVERIFY(!b.server.isMobileConnected());
        QVERIFY(b.server.pairingUrl().isEmpty());
        QVERIFY(b.server.localIp().isEmpty());
        QVERIFY(phone.waitForClosed());
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        // Nothing may accept on the old port, which shows the listener was closed and not only the
        // phone.
        QVERIFY(!probe.waitForConnected(2000));
        b.server.stop(); // a second stop is harmless
    }

    void startTwiceKeepsTheRunningServer()
    {
        Bridge b;
        QVERIFY(b.start());
        const QString url = b.server.pairingUrl();
        // A second start while running succeeds and keeps the same URL, so the token and port are
        // unchanged.
        QVERIFY(b.start());
        QCOMPARE(b.server.pairingUrl(), url);
    }

    void startFailureAndStop()
    {
        TestEnv env;
        Preferences prefs(env.path() + "/p.json");
        QTcpServer occupant;
        // Holds a port so a second listener on it fails to bind.
        QVERIFY(occupant.listen(QHostAddress::AnyIPv4, 0));

        // The service built on the occupied port must fail start() and stay stopped.
        MobileScannerService taken(prefs, occupant.serverPort());
        QVERIFY(!QCoro::waitFor(taken.start()).isEmpty());
        QVERIFY(!taken.isRunning());
        QVERIFY(taken.pairingUrl().isEmpty());
        // The address is chosen before binding, so localIp keeps it even though the failed start
        // leaves no pairing URL.
        QVERIFY(!taken.localIp().isEmpty()); // set before the bind failed, ignored by the URL

        MobileScannerService free(prefs, 0);
        QCOMPARE(QCoro::waitFor(free.start()), QString());
        QVERIFY(free.isRunning());
        free.stop();
        QVERIFY(!free.isRunning());
    }

    // Connections that never finish their handshake are closed at the limit, and while they hold their
    // places the ones beyond the cap are refused; the paired phone types on through all of it.
    void idleConnectionsAreClosedWhileThePhoneTypes()
    {
        Bridge b;
        // Limits are a 3 s handshake deadline, a 60 s silence limit and a cap of 16 open
        // connections.
        b.server.setLimits({ std::chrono::seconds(3), std::chrono::seconds(60), 16 });
        QVERIFY(b.start());
        MessageLogCapture log({ "corvanta.scanner" });
        ScannerPhoneClient phone;
        QVERIFY(phone.open(b.url("/", b.token())));
        QTRY_VERIFY(b.server.isMobileConnected());

        std::vector<std::unique_ptr<QTcpSocket>> idle;
        // 50 connections are opened; half send a request with no final blank line and half send
        // nothing.
        for (int i = 0; i < 50; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QHostAddress::LocalHost, b.server.port());
            // Every other one sends half a request and stops.
            if (i % 2 == 0)
                connect(socket.get(), &QTcpSocket::connected, socket.get(),
                        [s = socket.get()] { s->write("GET /?token=x HTTP/1.1\r\nHost: 127.0.0.1\r\n"); });
            idle.push_back(std::move(socket));
        }
        // The phone and 15 of them are held; the other 35 were refused.
        QTRY_COMPARE(b.server.openConnections(), 16);
        QTRY_COMPARE(log.lines().count("Scanner connection refused: 16 connections are open"), 35);

        QString typed;
        for (int i = 0; i < 5; ++i) {
            // Successive numbers give each barcode a distinct value; waitForAnswers counts all
            // answers so far, so it waits for i + 1.
            const QString code = QString::number(4006381333931LL + i);
            phone.sendBarcode(code);
            QVERIFY(phone.waitForAnswers(i + 1));
            typed += code;
            QCOMPARE(b.keys.typedText(), typed);
        }
        const auto allClosed = [&idle] {
            return std::all_of(idle.begin(), idle.end(),
                               [](const auto& s) { return s->state() == QAbstractSocket::UnconnectedState; });
        };
        // The timeout is longer than the 3 s deadline so every held socket has time to be closed.
        QTRY_VERIFY_WITH_TIMEOUT(allClosed(), 20000);
        // Only the 15 held sockets time out; the refused ones were never counted.
        QCOMPARE(log.lines().count("Scanner connection closed: no handshake in time"), 15);
        QTRY_COMPARE(b.server.openConnections(), 1);
        QVERIFY(phone.isConnected());
        phone.sendBarcode("42");
        QVERIFY(phone.waitForAnswers(6));
        QCOMPARE(b.keys.typedText(), typed + "42");
    }

    void seventeenthConnectionIsRefused()
    {
        Bridge b;
        // Long limits keep the held sockets open for the whole test, so only the cap decides.
        b.server.setLimits({ std::chrono::seconds(60), std::chrono::seconds(60), 16 });
        QVERIFY(b.start());
        std::vector<std::unique_ptr<QTcpSocket>> held;
        for (int i = 0; i < 16; ++i) {
            // These sockets connect but send nothing, so each just holds a place.
            held.push_back(std::make_unique<QTcpSocket>());
            held.back()->connectToHost(QHostAddress::LocalHost, b.server.port());
        }
        QTRY_COMPARE(b.server.openConnections(), 16);
        const QByteArray answer = rawExchange(b.server.port(), handshake("/?token=" + b.token().toUtf8()));
        // The 17th gets 503 even with the right token, and the count stays at 16.
        QVERIFY2(answer.startsWith("HTTP/1.1 503"), answer.constData());
        QVERIFY(!b.server.isMobileConnected());
        QCOMPARE(b.server.openConnections(), 16);

        // A place that frees up takes a phone again.
        held.front()->abort();
        QTRY_COMPARE(b.server.openConnections(), 15);
        ScannerPhoneClient phone;
        QVERIFY(phone.open(b.url("/", b.token())));
        QTRY_VERIFY(b.server.isMobileConnected());
        QCOMPARE(b.server.openConnections(), 16);
    }

    // A phone that went out of range sends nothing and answers no ping; one that is merely quiet
    // answers the pings and stays.
    void silentPhoneIsClosedQuietOneStays()
    {
        Bridge b;
        const std::chrono::milliseconds silence(800);
        // A silence limit of 800 ms, with a handshake deadline long enough not to interfere.
        b.server.setLimits({ std::chrono::seconds(10), silence, 16 });
        QVERIFY(b.start());
        MessageLogCapture log({ "corvanta.scanner" });

        QTcpSocket gone;
        gone.connectToHost(QHostAddress::LocalHost, b.server.port());
        QVERIFY(gone.waitForConnected(5000));
        gone.write(handshake("/?token=" + b.token().toUtf8()));
        // Waits for the 101 answer using peek, leaving the bytes unread.
        QTRY_VERIFY(gone.bytesAvailable() > 0 && gone.peek(64).startsWith("HTTP/1.1 101"));
        QTRY_VERIFY(b.server.isMobileConnected());
        // Never read again, never answer: closed once the limit has passed without a pong.
        QTRY_VERIFY_WITH_TIMEOUT(!b.server.isMobileConnected(), 10000);
        QVERIFY(log.hasLineStartingWith("Mobile Scanner closed: nothing heard for 800 ms"));
        QTRY_COMPARE(gone.state(), QAbstractSocket::UnconnectedState);

        ScannerPhoneClient quiet;
        QVERIFY(quiet.open(b.url("/", b.token())));
        QTRY_VERIFY(b.server.isMobileConnected());
        // Waits three limits plus 100 ms, 2500 ms in all; the client's answers to pings must keep
        // it connected.
        QTest::qWait(3 * int(silence.count()) + 100); // three limits of silence; its pongs keep it
        QVERIFY(quiet.isConnected());
        QVERIFY(b.server.isMobileConnected());
        quiet.sendBarcode("7");
        QVERIFY(quiet.waitForAnswers(1));
        QCOMPARE(b.keys.typedText(), QStringLiteral("7"));
    }

    // A client must mask its frames: a masked barcode types, an unmasked one types nothing and the PC answers
    // with a close frame, status 1002 (protocol error), and closes the connection.
    void unmaskedFrameClosesTheConnection()
    {
        Bridge b;
        QVERIFY(b.start());
        MessageLogCapture log({ "corvanta.scanner" });
        QTcpSocket raw;
        raw.connectToHost(QHostAddress::LocalHost, b.server.port());
        QVERIFY(raw.waitForConnected(5000));
        raw.write(handshake("/?token=" + b.token().toUtf8()));
        QTRY_VERIFY(raw.bytesAvailable() > 0 && raw.peek(64).startsWith("HTTP/1.1 101"));
        QTRY_VERIFY(b.server.isMobileConnected());
        // Reads exactly the handshake response through its blank line, so later reads hold only
        // WebSocket frames.
        const QByteArray head = raw.peek(4096);
        raw.read(head.indexOf("\r\n\r\n") + 4);

        const auto frame = [](const QByteArray& text, bool masked) {
            QByteArray f;
            // First byte marks a final text frame; the second holds the mask bit and a 7-bit
            // length, so payloads must stay under 126 bytes (these are 31).
            f.append(char(0x81));
            f.append(char((masked ? 0x80 : 0) | text.size()));
            const QByteArray key("\x11\x22\x33\x44", 4);
            if (masked)
                f.append(key);
            for (int i = 0; i < text.size(); ++i)
                f.append(masked ? char(text.at(i) ^ key.at(i % 4)) : text.at(i));
            return f;
        };
        raw.write(frame(R"({"type":"barcode","value":"11"})", true));
        // The masked frame is typed, which shows the hand-built frames are valid.
        QTRY_COMPARE(b.keys.typedText(), QStringLiteral("11"));
        raw.write(frame(R"({"type":"barcode","value":"22"})", false));
        QTRY_COMPARE(raw.state(), QAbstractSocket::UnconnectedState);
        // The last bytes received must be the server's close frame.
        QVERIFY(raw.readAll().endsWith(QByteArray("\x88\x02\x03\xEA", 4)));
        QTRY_VERIFY(!b.server.isMobileConnected());
        // The unmasked barcode was not typed; only the earlier "11" remains.
        QCOMPARE(b.keys.typedText(), QStringLiteral("11"));
        QVERIFY(log.hasLineStartingWith("Scanner connection closed: a frame was not masked"));
    }

    void programsServiceUsesTheFixedPortAndWaitsToBeStarted()
    {
        TestEnv env;
        Preferences prefs(env.path() + "/prefs.json");
        MobileScannerService service(prefs, MobileScannerServer::DefaultPort);
        // The service reports the fixed default port before it is started.
        QCOMPARE(service.port(), quint16(45678));
        QVERIFY(!service.isRunning());
    }
};

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstMobileScannerServer)
#include "tst_mobile_scanner_server.moc"
