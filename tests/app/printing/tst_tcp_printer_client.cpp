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
        for (int i = 0; i < 70000; ++i)
            bytes += char(i * 7);
        QCOMPARE(taskError(TcpPrinterClient::send("127.0.0.1", server.serverPort(), bytes)), QString());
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
        const QByteArray bytes(64 * 1024 * 1024, 'x');
        const QString error = taskError(TcpPrinterClient::send("127.0.0.1", server.serverPort(), bytes, 500ms));
        QCOMPARE(error, QString("Printer did not take the data in time"));
        // Now drain it: the printer must find the connection closed behind the data.
        QVERIFY(peer);
        connect(peer, &QTcpSocket::readyRead, peer, [p = peer.data()] { p->readAll(); });
        peer->setReadBufferSize(0);
        peer->readAll();
        QTRY_VERIFY_WITH_TIMEOUT(closed, 20000);
    }

    void printerThatNeverAcceptsTimesOut()
    {
        TestEnv env;
        QTcpServer server;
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
        QTest::qWait(200);
        QElapsedTimer timer;
        timer.start();
        const QString error = taskError(TcpPrinterClient::send("127.0.0.1", server.serverPort(), "abc", 400ms));
        QVERIFY2(error.contains("timed out") || error.contains("in time"), qPrintable(error));
        // Well inside the bound; this checks that the time-out applies at all, not how fast it is.
        QVERIFY(timer.elapsed() < 4000);
        qDeleteAll(fillers);
    }

    void unreachablePrinterFailsWithAClearError()
    {
        TestEnv env;
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const quint16 port = server.serverPort();
        server.close(); // nothing listens there now
        const QString error = taskError(TcpPrinterClient::send("127.0.0.1", port, "abc", 2000ms));
        QVERIFY2(error.startsWith("Could not connect to printer 127.0.0.1"), qPrintable(error));
        QVERIFY(!QCoro::waitFor(TcpPrinterClient::probe("127.0.0.1", port, 800ms)));
    }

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

QTEST_GUILESS_MAIN(TestTcpPrinterClient)
#include "tst_tcp_printer_client.moc"
