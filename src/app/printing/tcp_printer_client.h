#pragma once

#include "core_export.h"

#include <QByteArray>
#include <QString>

#include <qcorotask.h>

#include <chrono>
#include <optional>

class QIODevice;

/// Raw printing over TCP (port 9100, "JetDirect"). The time-out bounds the connect and the write
/// together, so a dead or stalled printer can never hold the counter.
class CORVANTA_CORE_EXPORT TcpPrinterClient
{
public:
    static constexpr quint16 rawPort = 9100;
    static constexpr std::chrono::milliseconds sendTimeout { 5000 };

    struct Address
    {
        QString host;
        quint16 port = rawPort;
    };

    /// A printer address as the shop types it: "host", "host:port", "[IPv6]:port", "[IPv6]" or a bare
    /// IPv6 address; without a port it is rawPort. Nothing when the host is missing or malformed or the
    /// port is not 1..65535: a printer behind another port must never get its jobs sent to 9100 instead.
    /// Receipts, labels and the printer status all read printer addresses here.
    static std::optional<Address> splitAddress(QString address);
    /// "host:port", an IPv6 host in brackets: how errors name the printer.
    static QString endpoint(const QString& host, quint16 port);

    /// Connects, writes all bytes and closes. Throws PrintError on failure or time-out, naming host and
    /// port; a refused connection fails at once with the system's own reason. The socket is closed on
    /// every path.
    static QCoro::Task<void> send(QString host, quint16 port, QByteArray bytes,
                                  std::chrono::milliseconds timeout = sendTimeout);
    /// send() to a printer address as splitAddress() reads it. Throws PrintError "Invalid printer
    /// address" for one it can't read: a job is never sent anywhere else.
    static QCoro::Task<void> sendToAddress(QString address, QByteArray bytes,
                                           std::chrono::milliseconds timeout = sendTimeout);

    /// Whether a connection opens within the time-out; the connection is closed at once.
    static QCoro::Task<bool> probe(QString host, quint16 port, std::chrono::milliseconds timeout);
    /// probe() of a printer address; false for one splitAddress() can't read.
    static QCoro::Task<bool> probeAddress(QString address, std::chrono::milliseconds timeout);

    /// Writes all bytes to an open device and waits until they left its buffer. Throws PrintError when
    /// the device refuses them or the deadline passes; `printer` names the printer in the message.
    static QCoro::Task<void> writeAll(QIODevice* device, QByteArray bytes, std::chrono::milliseconds timeout,
                                      QString printer = {});
};
