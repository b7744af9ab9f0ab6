#pragma once

#include "core_export.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <chrono>
#include <functional>

class Preferences;
class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

/// The phone scanner link: a WebSocket server on every IPv4 interface that a paired phone (Corvanta
/// Scanner) opens with the pairing token, and that types each barcode it receives into the active window.
/// Requests are checked before the WebSocket upgrade, so a caller without the token never gets a socket.
class CORVANTA_CORE_EXPORT MobileScannerServer : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 DefaultPort = 45678;
    static constexpr int MaxMessageBytes = 4096;
    static constexpr int MaxBarcodeLength = 128;

    /// What keeps the bridge from being tied up by connections that never finish or go silent.
    struct Limits
    {
        /// A connection that has not finished its WebSocket handshake by then is closed.
        std::chrono::milliseconds handshake { 10000 };
        /// A paired phone that sends nothing and answers no ping for this long is closed; it is
        /// pinged once it has been silent for half of it.
        std::chrono::milliseconds phoneSilence { 60000 };
        /// Open connections (the phone's included); more are refused at once.
        int maxConnections = 16;
    };

    /// One network interface as the address choice sees it.
    struct Interface
    {
        QString name;
        QStringList ipv4Addresses;
    };
    using InterfaceLister = std::function<QList<Interface>()>;

    /// `port` 0 binds an ephemeral port (tests); the program uses DefaultPort.
    explicit MobileScannerServer(Preferences& preferences, quint16 port = DefaultPort, QObject* parent = nullptr);
    ~MobileScannerServer() override;

    /// Starts serving unless already running. Answers an empty text on success, else the error: "Could not
    /// find local network address." or the bind error.
    QCoro::Task<QString> start();
    /// Closes the phone's socket and the server; never fails.
    void stop();

    bool isRunning() const;
    bool isMobileConnected() const;
    /// The bound port while running, else the configured one.
    quint16 port() const;
    QString localIp() const { return m_localIp; }
    /// "ws://<address>:<port>/?token=<token>", or empty while stopped or without an address.
    QString pairingUrl() const;

    /// Replaces the listing of the machine's interfaces (tests).
    void setInterfaceLister(InterfaceLister lister);
    /// Takes effect for connections that open afterwards.
    void setLimits(const Limits& limits) { m_limits = limits; }
    const Limits& limits() const { return m_limits; }
    /// Connections held open: requests being read and paired phones.
    int openConnections() const { return int(m_connections.size()); }

    /// The address choice over listed interfaces (loopback and link-local already left out).
    static QString chooseLocalIPv4(const QList<Interface>& interfaces);
    static bool isPrivateIPv4(const QString& text);
    /// 24 random bytes from the system's secure source, base64url without padding: 32 characters.
    static QString generatePairToken();
    /// Equality whose time does not depend on where the texts differ.
    static bool tokensEqual(const QString& given, const QString& expected);

signals:
    /// The phone connected or went away.
    void mobileConnectionChanged(bool connected);

private:
    QString findLocalIPv4() const;
    QString loadOrCreatePairToken();
    void acceptPendingRequests();
    void refuseConnection(QTcpSocket* socket);
    void watchSilence(QWebSocket* phone);
    void readRequest(QTcpSocket* socket);
    void handleRequest(QTcpSocket* socket, const QByteArray& head);
    void answerAndClose(QTcpSocket* socket, int status);
    void acceptUpgradedSockets();
    void adoptPhone(QWebSocket* phone);
    void forgetPhone(QWebSocket* phone, const QString& logLine);
    void handleMessage(const QString& data);
    void handleBarcode(const QJsonValue& value);
    void sendToMobile(const QList<QPair<QString, QString>>& fields);

    Preferences& m_preferences;
    quint16 m_port;
    QTcpServer* m_server = nullptr;
    QWebSocketServer* m_upgrader = nullptr;
    QPointer<QWebSocket> m_phone;
    QString m_token;
    QString m_localIp;
    InterfaceLister m_lister;
    Limits m_limits;
    QSet<QObject*> m_connections;
};
