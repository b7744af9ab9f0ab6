/*
 * Sends raw print data to network printers with QCoro coroutines. splitAddress turns a typed
 * address into host and port. send connects through connectWithin, writes through writeAll and
 * disconnects, all against one deadline taken at its start, so connecting and writing share the
 * time-out. probe only connects and then aborts. Failures come out as PrintError texts that name
 * the printer by endpoint().
 */
#include "printing/tcp_printer_client.h"

#include "printing/print_error.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QPointer>
#include <QScopeGuard>
#include <QTcpSocket>

#include <qcoroabstractsocket.h>
#include <qcoroiodevice.h>
#include <qcorosignal.h>

namespace {

// Never below 1 ms: once the deadline has passed, a wait is still given 1 ms instead of zero or a
// negative time.
std::chrono::milliseconds left(const QDeadlineTimer& deadline)
{
    return std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime()));
}

std::optional<quint16> portNumber(QStringView text)
{
    // Digits only: toUInt would also take a sign or surrounding blanks.
    if (text.isEmpty())
        return std::nullopt;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    // An over-long digit string makes toUInt give 0, and the range check below rejects it just
    // like "0" or "70000".
    const uint port = text.toUInt();
    if (port < 1 || port > 65535)
        return std::nullopt;
    return quint16(port);
}

bool isIpv6(const QString& text)
{
    QHostAddress address;
    return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv6Protocol;
}

} // namespace

// Blanks around the whole address are dropped first.
std::optional<TcpPrinterClient::Address> TcpPrinterClient::splitAddress(QString address)
{
    address = address.trimmed();
    // "[::1]:9101" gives host "::1" and port 9101, and "[::1]" gives rawPort. Anything after the
    // bracket other than ":port", or a bracketed host that isn't IPv6, is rejected.
    if (address.startsWith(u'[')) {
        const qsizetype close = address.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        const QString host = address.mid(1, close - 1);
        if (!isIpv6(host))
            return std::nullopt;
        const QStringView rest = QStringView(address).mid(close + 1);
        if (rest.isEmpty())
            return Address { host, rawPort };
        if (!rest.startsWith(u':'))
            return std::nullopt;
        const std::optional<quint16> port = portNumber(rest.mid(1));
        if (!port)
            return std::nullopt;
        return Address { host, *port };
    }
    const qsizetype colons = address.count(u':');
    if (colons > 1) {
        // Only an IPv6 address holds more than one colon; its port needs the brackets.
        if (!isIpv6(address))
            return std::nullopt;
        return Address { address, rawPort };
    }
    // Any non-empty text without a colon is taken as the host name; it is not checked here.
    if (colons == 0) {
        if (address.isEmpty())
            return std::nullopt;
        return Address { address, rawPort };
    }
    const qsizetype colon = address.indexOf(u':');
    const QString host = address.left(colon);
    const std::optional<quint16> port = portNumber(QStringView(address).mid(colon + 1));
    if (host.isEmpty() || !port)
        return std::nullopt;
    return Address { host, *port };
}

QString TcpPrinterClient::endpoint(const QString& host, quint16 port)
{
    // A host containing a colon can only be IPv6, so ("::1", 9100) gives "[::1]:9100".
    return (host.contains(u':') ? u'[' + host + u']' : host) + u':' + QString::number(port);
}

namespace {

// Waits until the connection is up or has failed: a refusal ends the wait at once, it does not sit
// out the time-out. Answers the failure's text, empty when connected.
QCoro::Task<QString> connectWithin(QTcpSocket& socket, QString host, quint16 port, QDeadlineTimer deadline)
{
    // The state is checked again after each stateChanged signal or wait time-out, so a failed
    // lookup or a refusal ends the loop as soon as the socket drops back to unconnected.
    socket.connectToHost(host, port);
    while ((socket.state() == QAbstractSocket::HostLookupState || socket.state() == QAbstractSocket::ConnectingState)
           && !deadline.hasExpired())
        co_await qCoro(&socket, &QAbstractSocket::stateChanged, left(deadline));
    if (socket.state() == QAbstractSocket::ConnectedState)
        co_return QString();
    // A socket still connecting at the deadline, or one with no recorded error, counts as timed
    // out. Otherwise the system's own text, such as a refusal, is passed on.
    if (socket.state() != QAbstractSocket::UnconnectedState || socket.error() == QAbstractSocket::UnknownSocketError
        || socket.error() == QAbstractSocket::SocketTimeoutError)
        co_return QStringLiteral("Connection timed out");
    co_return socket.errorString();
}

} // namespace

QCoro::Task<void> TcpPrinterClient::writeAll(QIODevice* device, QByteArray bytes, std::chrono::milliseconds timeout,
                                             QString printer)
{
    const QDeadlineTimer deadline(timeout);
    const QString named = printer.isEmpty() ? QString() : u' ' + printer;
    const auto failed = [&named](const QString& reason) {
        return PrintError(QStringLiteral("Failed to write to printer%1: %2").arg(named, reason));
    };
    const auto tooSlow
        = [&named] { return PrintError(QStringLiteral("Printer%1 did not take the data in time").arg(named)); };
    // The pointer turns null if the device is destroyed while a wait is suspended, and each step
    // after a wait checks it.
    QPointer<QIODevice> guard(device);
    const qint64 written = device->write(bytes);
    // A short write fails at once, without waiting.
    if (written != bytes.size())
        throw failed(device->errorString());
    while (guard && guard->bytesToWrite() > 0) {
        if (deadline.hasExpired())
            throw tooSlow();
        // Each wait gets only what is left of the one deadline, so many small drains cannot add up
        // past the time-out.
        const auto done = co_await qCoro(guard.data()).waitForBytesWritten(left(deadline));
        // The device vanished during the wait; the check after the loop reports it.
        if (!guard)
            break;
        if (!done && guard->bytesToWrite() > 0) {
            // The wait ends without progress either at its time-out (the connection is still up) or
            // because the connection broke.
            const auto* socket = qobject_cast<QAbstractSocket*>(guard.data());
            if (deadline.hasExpired() || (socket && socket->state() == QAbstractSocket::ConnectedState))
                throw tooSlow();
            throw failed(guard->errorString());
        }
    }
    if (!guard)
        throw failed(QStringLiteral("the connection went away"));
}

QCoro::Task<void> TcpPrinterClient::send(QString host, quint16 port, QByteArray bytes,
                                         std::chrono::milliseconds timeout)
{
    // One deadline covers connect, write and disconnect together.
    const QDeadlineTimer deadline(timeout);
    const QString printer = endpoint(host, port);
    QTcpSocket socket;
    // Aborts the socket on every way out, including a thrown PrintError.
    auto closeSocket = qScopeGuard([&socket] { socket.abort(); });

    const QString failure = co_await connectWithin(socket, host, port, deadline);
    if (!failure.isEmpty())
        throw PrintError(QStringLiteral("Could not connect to printer %1: %2").arg(printer, failure));
    // writeAll gets only the time that connecting left over.
    co_await writeAll(&socket, bytes, left(deadline), printer);
    socket.disconnectFromHost();
    // Waits for the disconnect only if it didn't finish at once; the outcome is not checked, and
    // the scope guard aborts afterwards.
    if (socket.state() != QAbstractSocket::UnconnectedState)
        co_await qCoro(socket).waitForDisconnected(left(deadline));
}

QCoro::Task<void> TcpPrinterClient::sendToAddress(QString address, QByteArray bytes, std::chrono::milliseconds timeout)
{
    const std::optional<Address> to = splitAddress(address);
    if (!to)
        throw PrintError(QStringLiteral("Invalid printer address \"%1\"").arg(address));
    co_await send(to->host, to->port, std::move(bytes), timeout);
}

QCoro::Task<bool> TcpPrinterClient::probe(QString host, quint16 port, std::chrono::milliseconds timeout)
{
    QTcpSocket socket;
    auto closeSocket = qScopeGuard([&socket] { socket.abort(); });
    // The whole time-out goes to connecting; no bytes are written.
    const QString failure = co_await connectWithin(socket, host, port, QDeadlineTimer(timeout));
    co_return failure.isEmpty();
}

QCoro::Task<bool> TcpPrinterClient::probeAddress(QString address, std::chrono::milliseconds timeout)
{
    const std::optional<Address> at = splitAddress(address);
    if (!at)
        co_return false;
    co_return co_await probe(at->host, at->port, timeout);
}
