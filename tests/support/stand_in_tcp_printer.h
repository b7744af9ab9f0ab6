#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

/// A network printer for tests: listens on a free loopback port and keeps every byte sent to it; `closed` tells
/// that a job's connection has ended.
class StandInTcpPrinter : public QTcpServer
{
public:
    StandInTcpPrinter()
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* s = nextPendingConnection();
            connect(s, &QTcpSocket::readyRead, s, [this, s] { printed += s->readAll(); });
            connect(s, &QTcpSocket::disconnected, s, [this, s] {
                printed += s->readAll();
                closed = true;
            });
        });
    }

    /// "127.0.0.1:<port>", the address a saved printer of type "wifi" carries.
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(serverPort()); }

    QByteArray printed;
    bool closed = false;
};
