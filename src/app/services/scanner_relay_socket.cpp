/*
 * Sits between a raw TCP connection and the WebSocket as a QTcpSocket that is only ever marked
 * connected. Bytes read from the wire go through ClientFrameCheck, and only the part it passes is
 * queued in m_pending for readData. Writes go straight to the wire. Closing is mirrored both ways:
 * the wire's disconnect puts this socket in the unconnected state and emits its signals, and this
 * socket becoming unconnected aborts the wire.
 */
#include "services/scanner_relay_socket.h"

#include <cstring>

ScannerRelaySocket::ScannerRelaySocket(QTcpSocket* wire, QObject* parent)
    : QTcpSocket(parent)
    , m_wire(wire)
{
    wire->setParent(this);
    // Unbuffered, so QIODevice keeps no read buffer of its own and every read is answered by
    // readData from m_pending.
    setOpenMode(QIODevice::ReadWrite | QIODevice::Unbuffered);
    setSocketState(QAbstractSocket::ConnectedState);
    connect(wire, &QTcpSocket::readyRead, this, &ScannerRelaySocket::pull);
    connect(wire, &QTcpSocket::disconnected, this, &ScannerRelaySocket::wireClosed);
    // The WebSocket closes or aborts this socket: the connection goes with it.
    connect(this, &QAbstractSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::UnconnectedState && m_wire && m_wire->state() != UnconnectedState)
            m_wire->abort();
    });
    // The wire may already hold bytes whose readyRead has passed, so they are pulled now rather
    // than waiting for more to arrive.
    pull();
}

qint64 ScannerRelaySocket::bytesAvailable() const
{
    // Closed (the WebSocket gave up on the phone): nothing more is to be read, whatever had arrived.
    if (!isOpen())
        return 0;
    return m_pending.size() + QIODevice::bytesAvailable();
}

void ScannerRelaySocket::disconnectFromHost()
{
    if (m_wire)
        m_wire->disconnectFromHost();
}

void ScannerRelaySocket::pull()
{
    // Once the check has failed, nothing more is read; later bytes stay on the wire until it
    // closes.
    if (!m_wire || m_check.failed())
        return;
    const QByteArray arrived = m_wire->readAll();
    if (arrived.isEmpty())
        return;
    // Only the leading bytes the check passes are queued. For example, if feed answers 6 for 10
    // arrived bytes, those 6 are queued and the other 4 are dropped.
    const qsizetype passed = m_check.feed(arrived.constData(), arrived.size());
    m_pending += arrived.left(passed);
    if (passed > 0)
        emit readyRead();
    if (m_check.failed())
        refuse();
}

void ScannerRelaySocket::refuse()
{
    emit unmaskedFrameRefused();
    if (!m_wire)
        return;
    // Close frame, status 1002: the peer broke the protocol.
    static const char closeProtocolError[] = { char(0x88), char(0x02), char(0x03), char(0xEA) };
    // Written before disconnectFromHost, which waits for pending writes, so the close frame still
    // goes out.
    m_wire->write(closeProtocolError, sizeof closeProtocolError);
    m_wire->disconnectFromHost();
}

void ScannerRelaySocket::wireClosed()
{
    // Keeps the disconnect signals from firing twice when the wire closes after this socket has
    // already gone unconnected.
    if (state() == QAbstractSocket::UnconnectedState)
        return;
    setSocketState(QAbstractSocket::UnconnectedState);
    emit stateChanged(QAbstractSocket::UnconnectedState);
    emit readChannelFinished();
    emit disconnected();
}

qint64 ScannerRelaySocket::readData(char* data, qint64 maxSize)
{
    const qint64 n = std::min<qint64>(maxSize, m_pending.size());
    std::memcpy(data, m_pending.constData(), size_t(n));
    m_pending.remove(0, n);
    return n;
}

qint64 ScannerRelaySocket::writeData(const char* data, qint64 size)
{
    // Answers -1, the QIODevice failure value, once the QPointer has turned null because the wire
    // was deleted.
    return m_wire ? m_wire->write(data, size) : -1;
}
