#include "printing/tcp_printer_client.h"

#include "printing/print_error.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QTcpSocket>

#include <qcoroabstractsocket.h>
#include <qcoroiodevice.h>

namespace {

std::chrono::milliseconds left(const QDeadlineTimer& deadline)
{
    return std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime()));
}

} // namespace

QCoro::Task<void> TcpPrinterClient::writeAll(QIODevice* device, QByteArray bytes, std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    QPointer<QIODevice> guard(device);
    const qint64 written = device->write(bytes);
    if (written != bytes.size())
        throw PrintError(QStringLiteral("Failed to write to printer: %1").arg(device->errorString()));
    while (guard && guard->bytesToWrite() > 0) {
        if (deadline.hasExpired())
            throw PrintError(QStringLiteral("Printer did not take the data in time"));
        const auto done = co_await qCoro(guard.data()).waitForBytesWritten(left(deadline));
        if (!guard)
            break;
        if (!done && guard->bytesToWrite() > 0) {
            // The wait ends without progress either at its time-out (the connection is still up) or
            // because the connection broke.
            const auto* socket = qobject_cast<QAbstractSocket*>(guard.data());
            if (deadline.hasExpired() || (socket && socket->state() == QAbstractSocket::ConnectedState))
                throw PrintError(QStringLiteral("Printer did not take the data in time"));
            throw PrintError(QStringLiteral("Failed to write to printer: %1").arg(guard->errorString()));
        }
    }
    if (!guard)
        throw PrintError(QStringLiteral("Failed to write to printer: the connection went away"));
}

QCoro::Task<void> TcpPrinterClient::send(QString host, quint16 port, QByteArray bytes,
                                         std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    QTcpSocket socket;
    auto closeSocket = qScopeGuard([&socket] { socket.abort(); });

    socket.connectToHost(host, port);
    const bool connected = co_await qCoro(socket).waitForConnected(left(deadline));
    if (!connected) {
        if (socket.error() == QAbstractSocket::UnknownSocketError || socket.error() == QAbstractSocket::SocketTimeoutError
            || deadline.hasExpired())
            throw PrintError(QStringLiteral("Could not connect to printer %1: connection timed out").arg(host));
        throw PrintError(QStringLiteral("Could not connect to printer %1: %2").arg(host, socket.errorString()));
    }
    co_await writeAll(&socket, bytes, left(deadline));
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        co_await qCoro(socket).waitForDisconnected(left(deadline));
}

QCoro::Task<bool> TcpPrinterClient::probe(QString host, quint16 port, std::chrono::milliseconds timeout)
{
    QTcpSocket socket;
    auto closeSocket = qScopeGuard([&socket] { socket.abort(); });
    socket.connectToHost(host, port);
    co_return co_await qCoro(socket).waitForConnected(timeout);
}
