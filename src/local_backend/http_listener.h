#pragma once

#include "local_backend/http_connection.h"
#include "local_backend/server_limits.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QWebSocketServer>

#include <functional>

namespace localbackend {

/// The HTTP/1.1 and WebSocket listener on 127.0.0.1. Our own small server rather than Qt's
/// HttpServer preview: it must see the raw query string, answer late (injected delays) and drop
/// every open connection on demand.
class HttpListener : public QObject
{
    Q_OBJECT
public:
    /// Decides on an upgrade request: true to accept, else fill the refusal.
    using UpgradeCheck = std::function<bool(const HttpRequest& request, HttpResponse* refusal)>;

    explicit HttpListener(QObject* parent = nullptr);
    void setLimits(const ServerLimits& limits);
    const ServerLimits& limits() const { return m_limits; }
    /// Open HTTP connections and realtime sockets, the count the connection cap applies to.
    int openConnections();
    ~HttpListener() override;

    bool listen(quint16 port, QString* error);
    /// Stops listening and drops every open connection.
    void close();
    bool isListening() const;
    quint16 port() const { return m_port; }
    void setUpgradeCheck(UpgradeCheck check) { m_upgradeCheck = std::move(check); }

signals:
    void requestReceived(localbackend::HttpConnection* connection, const localbackend::HttpRequest& request);
    void webSocketConnected(QWebSocket* socket);

private:
    void onNewConnection();
    void onUpgrade(HttpConnection* connection, const HttpRequest& request);

    QPointer<QTcpServer> m_server;
    QWebSocketServer* m_webSockets = nullptr;
    QList<QPointer<HttpConnection>> m_connections;
    QList<QPointer<QTcpSocket>> m_handshaking;
    QList<QPointer<QWebSocket>> m_webSocketsOpen;
    QList<QPointer<HttpConnection>> m_refused;
    ServerLimits m_limits;
    UpgradeCheck m_upgradeCheck;
    quint16 m_port = 0;
};

} // namespace localbackend
