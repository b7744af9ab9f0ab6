/*
 * Tests the TCP printer client against a loopback QTcpServer that stands in for the printer. It
 * covers reading "host[:port]" address text, delivery of every byte followed by the close,
 * time-outs when the peer never reads or never accepts, and the error texts for refused
 * connections and bad addresses. It also checks write failures through a device that refuses data.
 * Each send, probe or write is a task whose error text is read with taskError, and an empty string
 * is what the tests expect when a send succeeds.
 */
#include "fail_device.h"
#include "task_error.h"
#include "test_env.h"

#include "printing/tcp_printer_client.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace std::chrono_literals;

class TestTcpPrinterClient : public QObject
{
    Q_OBJECT
private slots:
    // Valid rows give the host and port that splitAddress must return. When the text names no
    // port, that port is 9100. Invalid rows carry an empty host and 0 only to fill their columns;
    // the test returns before comparing them.
    void addressCarriesAnOptionalPort_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("host name") << "printer.local" << true << "printer.local" << 9100;
        QTest::newRow("ipv4") << "192.168.1.50" << true << "192.168.1.50" << 9100;
        QTest::newRow("ipv4 with port") << "192.168.1.50:9101" << true << "192.168.1.50" << 9101;
        QTest::newRow("host with port") << "printserver:515" << true << "printserver" << 515;
        QTest::newRow("lowest port") << "h:1" << true << "h" << 1;
        QTest::newRow("highest port") << "h:65535" << true << "h" << 65535;
        // "09100" must read as 9100, so the port text is taken as decimal digits with the leading
        // zero ignored.
        QTest::newRow("leading zeros") << "h:09100" << true << "h" << 9100;
        // Blanks around the whole address are dropped, but a blank inside the port ("h: 9100",
        // below) is rejected.
        QTest::newRow("blanks around") << "  192.168.1.50:9101 " << true << "192.168.1.50" << 9101;
        // An address with more than one colon and no brackets is taken whole as the host, so it
        // gets the default port.
        QTest::newRow("bare ipv6") << "fe80::1" << true << "fe80::1" << 9100;
        // A bare IPv6 address ending in a number is still all address: its port needs brackets.
        QTest::newRow("bare ipv6 ending in digits") << "2001:db8::9101" << true << "2001:db8::9101" << 9100;
        // The scope after '%' stays part of the host.
        QTest::newRow("bare ipv6 with scope") << "fe80::1%eth0" << true << "fe80::1%eth0" << 9100;
        // Inside brackets the host may hold colons; a port is read only from what follows "]:".
        QTest::newRow("bracketed ipv6 with port") << "[fe80::1]:9101" << true << "fe80::1" << 9101;
        QTest::newRow("bracketed ipv6") << "[2001:db8::5]" << true << "2001:db8::5" << 9100;

        QTest::newRow("empty") << "" << false << "" << 0;
        QTest::newRow("blank") << "   " << false << "" << 0;
        QTest::newRow("port zero") << "h:0" << false << "" << 0;
        QTest::newRow("port too large") << "h:65536" << false << "" << 0;
        // 4294976396 is 2^32 + 9100, so a reading that wrapped at 32 bits would land on a valid
        // port; this row requires a rejection instead.
        QTest::newRow("port far too large") << "h:4294976396" << false << "" << 0;
        QTest::newRow("port not a number") << "h:abc" << false << "" << 0;
        // Only plain digits make a port: a sign, a blank or letters make the whole address
        // invalid.
        QTest::newRow("port with sign") << "h:+9100" << false << "" << 0;
        QTest::newRow("negative port") << "h:-1" << false << "" << 0;
        QTest::newRow("port with blank") << "h: 9100" << false << "" << 0;
        QTest::newRow("empty port") << "h:" << false << "" << 0;
        QTest::newRow("no host") << ":9100" << false << "" << 0;
        QTest::newRow("two ports") << "h:9100:9101" << false << "" << 0;
        QTest::newRow("bad bracketed port") << "[fe80::1]:99999" << false << "" << 0;
        QTest::newRow("bracket not closed") << "[fe80::1:9100" << false << "" << 0;
        QTest::newRow("text after bracket") << "[fe80::1]9100" << false << "" << 0;
        QTest::newRow("empty brackets") << "[]:9100" << false << "" << 0;
        // Brackets are accepted only around an IPv6 address; a host name inside them is refused.
        QTest::newRow("host name in brackets") << "[printer]:9100" << false << "" << 0;
    }
    void addressCarriesAnOptionalPort()
    {
        QFETCH(QString, address);
        QFETCH(bool, valid);
        QFETCH(QString, host);
        QFETCH(int, port);
        const std::optional<TcpPrinterClient::Address> got = TcpPrinterClient::splitAddress(address);
        QCOMPARE(got.has_value(), valid);
        // For an invalid address the host and port columns hold placeholders, so nothing more is
        // compared.
        if (!got)
            return;
        QCOMPARE(got->host, host);
        // The port is converted to int so that it compares against the int column.
        QCOMPARE(int(got->port), port);
    }

    // The client must deliver all bytes in order and then close, and the printer side must see
    // that close.
    void printerReceivesEveryByteAndSeesTheClose()
    {
        TestEnv env;
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QByteArray received;
        bool closed = false;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            QTcpSocket* s = server.nextPendingConnection();
            connect(s, &QTcpSocket::readyRead, s, [s, &received] { received += s->readAll(); });
            connect(s, &QTcpSocket::disconnected, s, [&closed] { closed = true; });
        });
        QByteArray bytes;
        // char(i * 7) narrows to a byte, so the content cycles through many byte values; a lost or
        // reordered chunk shows up in the comparison.
        for (int i = 0; i < 70000; ++i)
            bytes += char(i * 7);
        QCOMPARE(taskError(TcpPrinterClient::send("127.0.0.1", server.serverPort(), bytes)), QString());
        // Bytes can still arrive through readyRead until the peer disconnects, so the content is
        // compared only after the close is seen.
        QTRY_VERIFY(closed);
        QCOMPARE(received, bytes);
    }

    void printerThatNeverReadsTimesOutAndIsClosed()
    {
        TestEnv env;
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QPointer<QTcpSocket> peer;
        bool closed = false;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            peer = server.nextPendingConnection();
            peer->setReadBufferSize(1); // take nothing in: the kernel buffers fill up
            connect(peer, &QTcpSocket::disconnected, peer, [&closed] { closed = true; });
        });
        // 64 MiB is far more than the socket buffers can hold while the peer reads nothing, so the
        // write stalls and the 500 ms limit must end the send.
        const QByteArray bytes(64 * 1024 * 1024, 'x');
        const QString error = taskError(TcpPrinterClient::send("127.0.0.1", server.serverPort(), bytes, 500ms));
        QCOMPARE(error, QString("Printer 127.0.0.1:%1 did not take the data in time").arg(server.serverPort()));
        // Now drain it: the printer must find the connection closed behind the data.
        QVERIFY(peer);
        // Once the time-out is reported, the peer starts reading. It can only see the disconnect
        // after draining everything already queued, which is why the wait is up to 20 s.
        connect(peer, &QTcpSocket::readyRead, peer, [p = peer.data()] { p->readAll(); });
        // A read buffer size of 0 lifts the limit set when the connection was taken, so readAll
        // can empty the socket.
        peer->setReadBufferSize(0);
        peer->readAll();
        QTRY_VERIFY_WITH_TIMEOUT(closed, 20000);
    }

    void printerThatNeverAcceptsTimesOut()
    {
        TestEnv env;
        QTcpServer server;
        // A backlog of 0 and paused accepting keep the server from taking any connection; the four
        // filler sockets below then use up whatever queue the kernel allows.
        server.setListenBacklogSize(0);
        QVERIFY(server.listen(QHostAddress::LocalHost));
        server.pauseAccepting();
        // Fill the backlog so that the kernel stops answering new connection attempts.
        QList<QTcpSocket*> fillers;
        for (int i = 0; i < 4; ++i) {
            auto* s = new QTcpSocket(this);
            s->connectToHost(QHostAddress::LocalHost, server.serverPort());
            fillers.append(s);
        }
        // Gives the filler connections time to reach the server before the client under test
        // tries.
        QTest::qWait(200);
        QElapsedTimer timer;
        timer.start();
        const QString error = taskError(TcpPrinterClient::send("127.0.0.1", server.serverPort(), "abc", 400ms));
        // Both wordings are accepted, so the test passes whether the time-out ends the connection
        // attempt or a later wait.
        QVERIFY2(error.contains("timed out") || error.contains("in time"), qPrintable(error));
        // Well inside the bound; this checks that the time-out applies at all, not how fast it is.
        QVERIFY(timer.elapsed() < 4000);
        // The fillers are parented to the test object, so they are deleted here rather than left
        // for the rest of the run.
        qDeleteAll(fillers);
    }

    // A refusal is the system's own answer and ends the attempt at once: with a time-out far longer
    // than any test, a client that sat it out would report "timed out" instead.
    void refusedPortIsReportedWithHostAndPort()
    {
        TestEnv env;
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const quint16 port = server.serverPort();
        // Closing the server frees the port, so a connection to it is refused at once.
        server.close(); // nothing listens there now
        const QString error = taskError(TcpPrinterClient::send("127.0.0.1", port, "abc", 120s));
        QCOMPARE(error, QString("Could not connect to printer 127.0.0.1:%1: Connection refused").arg(port));
        // sendToAddress, given the same host and port as one text, must report exactly the same
        // error. probe must return false without waiting out the 120 s.
        QCOMPARE(taskError(TcpPrinterClient::sendToAddress(QString("127.0.0.1:%1").arg(port), "abc", 120s)), error);
        QVERIFY(!QCoro::waitFor(TcpPrinterClient::probe("127.0.0.1", port, 120s)));
    }

    void printersAreNamedByHostAndPort()
    {
        // endpoint puts an IPv6 host in brackets, the same form splitAddress reads back.
        QCOMPARE(TcpPrinterClient::endpoint("192.168.1.50", 9100), QString("192.168.1.50:9100"));
        QCOMPARE(TcpPrinterClient::endpoint("printer.local", 515), QString("printer.local:515"));
        QCOMPARE(TcpPrinterClient::endpoint("fe80::1", 9101), QString("[fe80::1]:9101"));
        // A bad address is rejected before any connection is tried, and the message quotes the
        // text as given.
        QCOMPARE(taskError(TcpPrinterClient::sendToAddress("h:0", "abc", 1000ms)),
                 QString("Invalid printer address \"h:0\""));
    }

    // Writing 11 bytes must fail on the device built with 10 and succeed on the one built with
    // 100. The failure message is the "Failed to write to printer" prefix followed by the device's
    // own reason.
    void refusedWriteIsAnError()
    {
        TestEnv env;
        FailDevice device(10);
        QVERIFY(device.open(QIODevice::WriteOnly));
        const QString error = taskError(TcpPrinterClient::writeAll(&device, QByteArray(11, 'x'), 1000ms));
        QCOMPARE(error, QString("Failed to write to printer: Device is full"));
        FailDevice roomy(100);
        QVERIFY(roomy.open(QIODevice::WriteOnly));
        QCOMPARE(taskError(TcpPrinterClient::writeAll(&roomy, QByteArray(11, 'x'), 1000ms)), QString());
    }
};

#include "test_main.h"
// Builds the test executable's main function without a GUI application.
CORVANTA_TEST_GUILESS_MAIN(TestTcpPrinterClient)
#include "tst_tcp_printer_client.moc"
