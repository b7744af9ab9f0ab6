#pragma once

#include "core_export.h"
#include "services/client_frame_check.h"

#include <QByteArray>
#include <QPointer>
#include <QTcpSocket>

/// What the phone's WebSocket reads and writes instead of the network connection itself: it passes the phone's
/// bytes on only while every frame is masked, as a client's must be. An unmasked frame is never read: the phone
/// is sent a close frame with status 1002 (protocol error) and the connection is closed.
///
/// It is a socket that is never connected itself; it relays to the connection it is given, which it owns.
class CORVANTA_CORE_EXPORT ScannerRelaySocket : public QTcpSocket
{
    Q_OBJECT
public:
    /// Takes over `wire`, whose unread bytes (the upgrade request) are the first ones relayed.
    explicit ScannerRelaySocket(QTcpSocket* wire, QObject* parent = nullptr);

    qint64 bytesAvailable() const override;
    void disconnectFromHost() override;

    /// Whether the connection was closed for an unmasked frame.
    bool refusedUnmaskedFrame() const { return m_check.failed(); }

signals:
    void unmaskedFrameRefused();

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    void pull();
    void refuse();
    void wireClosed();

    QPointer<QTcpSocket> m_wire;
    QByteArray m_pending;
    ClientFrameCheck m_check;
};
