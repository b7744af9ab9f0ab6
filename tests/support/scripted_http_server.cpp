/*
 * Serves scripted HTTP answers on a loopback port picked by the system. The constructor passes
 * every pending connection to serve. serve collects bytes until the headers end, counts the
 * request, looks up the path without its query and writes a status head. The body then follows in
 * timed pieces and the connection closes after the last one. A path with no scripted answer gets
 * 404 "not found".
 */
#include "scripted_http_server.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

ScriptedHttpServer::ScriptedHttpServer(QObject* parent)
    : QObject(parent)
{
    // Port 0 lets the system choose a free port, which url reads back through serverPort.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection())
            serve(socket);
    });
}

QString ScriptedHttpServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
}

void ScriptedHttpServer::serve(QTcpSocket* socket)
{
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
        // Headers can arrive over several readyRead signals, so the partial request is kept on the
        // socket's "request" property until "\r\n\r\n" appears.
        QByteArray buffer = socket->property("request").toByteArray() + socket->readAll();
        if (!buffer.contains("\r\n\r\n")) {
            socket->setProperty("request", buffer);
            return;
        }
        socket->setProperty("request", QByteArray());
        const QByteArray requestLine = buffer.left(buffer.indexOf("\r\n"));
        ++m_requests;
        // The path is the request line's second word, cut at '?': "GET /f?x=1 HTTP/1.1" gives
        // "/f".
        const QString path = QString::fromLatin1(requestLine.split(' ').value(1)).section(QLatin1Char('?'), 0, 0);
        const Answer answer = m_answers.value(path, Answer { 404, "not found", true, 1, {} });
        QByteArray head = "HTTP/1.0 " + QByteArray::number(answer.status) + " X\r\n";
        if (!answer.location.isEmpty())
            head += "Location: " + answer.location + "\r\n";
        if (answer.sendLength)
            head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        // The body goes out in pieces, one per turn of the event loop, so progress is reported
        // more than once.
        const int pieces = qMax(1, answer.pieces);
        // Rounds up: a 10-byte body in 4 pieces gives step 3, sent as 3, 3, 3 and 1 bytes.
        const qsizetype step = qMax<qsizetype>(1, (answer.body.size() + pieces - 1) / pieces);
        QPointer<QTcpSocket> guard(socket);
        // Runs pieces + 1 times; the last timer closes the connection, which marks the end of a
        // body sent without Content-Length.
        for (int i = 0; i <= pieces; ++i) {
            QTimer::singleShot(20 * (i + 1), socket, [guard, answer, step, i, pieces] {
                // The socket is deleted after it disconnects, so a later timer can find it gone.
                if (!guard)
                    return;
                if (i == pieces) {
                    guard->disconnectFromHost();
                    return;
                }
                guard->write(answer.body.mid(i * step, step));
                guard->flush();
            });
        }
    });
}
