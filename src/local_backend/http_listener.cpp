/*
 * Accepts loopback TCP connections, wraps each in an HttpConnection and forwards its parsed
 * requests through requestReceived; a connection beyond the cap gets a 503 and is closed. A
 * WebSocket upgrade passes the optional UpgradeCheck, then the connection hands over its socket
 * with the handshake still unread, the QWebSocketServer completes it, and webSocketConnected
 * announces the result. The QPointer lists track live connections, refused ones, handshaking
 * sockets and open WebSockets; a deleted object leaves a null entry, which is pruned before
 * counting or appending. Each HttpConnection copies the limits when it is made, so setLimits
 * reaches only later connections.
 */
#include "local_backend/http_listener.h"

#include <QWebSocket>

namespace localbackend {

namespace {
// Refused connections still draining their 503; once this many are pending, each further one over
// the cap is aborted unanswered.
constexpr qsizetype kMaxAnsweredRefusals = 64;
} // namespace

HttpListener::HttpListener(QObject* parent)
    : QObject(parent)
    , m_webSockets(
          new QWebSocketServer(QStringLiteral("corvanta-local-backend"), QWebSocketServer::NonSecureMode, this))
{
    connect(m_webSockets, &QWebSocketServer::newConnection, this, [this] {
        while (m_webSockets->hasPendingConnections()) {
            QWebSocket* socket = m_webSockets->nextPendingConnection();
            socket->setMaxAllowedIncomingMessageSize(static_cast<quint64>(m_limits.maxWebSocketMessageBytes));
            socket->setMaxAllowedIncomingFrameSize(static_cast<quint64>(m_limits.maxWebSocketMessageBytes));
            m_webSocketsOpen.removeAll(nullptr);
            m_webSocketsOpen.append(socket);
            emit webSocketConnected(socket);
        }
    });
}

void HttpListener::setLimits(const ServerLimits& limits)
{
    m_limits = limits;
    // The handshake time-out reuses the head time-out, which is what bounds the handshaking
    // sockets that openConnections leaves out.
    m_webSockets->setHandshakeTimeout(limits.headerTimeoutMs);
}

int HttpListener::openConnections()
{
    m_connections.removeAll(nullptr);
    m_webSocketsOpen.removeAll(nullptr);
    // Sockets in the middle of a handshake are not counted: the handshake time-out bounds them.
    int sockets = 0;
    for (const auto& w : m_webSocketsOpen) {
        if (w->state() != QAbstractSocket::UnconnectedState)
            ++sockets;
    }
    return static_cast<int>(m_connections.size()) + sockets;
}

HttpListener::~HttpListener()
{
    close();
}

bool HttpListener::listen(quint16 port, QString* error)
{
    // Already listening answers true without rebinding, whatever port is asked.
    if (isListening())
        return true;
    auto* server = new QTcpServer(this);
    if (!server->listen(QHostAddress::LocalHost, port)) {
        if (error)
            *error = server->errorString();
        delete server;
        return false;
    }
    m_server = server;
    // Read back from the server, so a requested port 0 yields the port the system chose.
    m_port = server->serverPort();
    connect(server, &QTcpServer::newConnection, this, &HttpListener::onNewConnection);
    return true;
}

bool HttpListener::isListening() const
{
    return m_server && m_server->isListening();
}

void HttpListener::close()
{
    if (m_server) {
        m_server->close();
        delete m_server;
    }
    // Walked on a copy after clearing: aborting can emit disconnected, whose finished handler
    // removes entries from the list.
    const auto connections = m_connections;
    m_connections.clear();
    for (const auto& c : connections) {
        if (c) {
            c->abort();
            c->deleteLater();
        }
    }
    const auto refused = m_refused;
    m_refused.clear();
    for (const auto& c : refused) {
        if (c) {
            c->abort();
            c->deleteLater();
        }
    }
    const auto handshaking = m_handshaking;
    m_handshaking.clear();
    for (const auto& s : handshaking) {
        if (s)
            s->abort();
    }
}

void HttpListener::onNewConnection()
{
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket* socket = m_server->nextPendingConnection();
        auto* connection = new HttpConnection(socket, m_limits, this);
        // The new connection is not listed yet, so with maxConnections 10 and 10 open, the
        // eleventh is refused.
        if (openConnections() >= m_limits.maxConnections) {
            m_refused.removeAll(nullptr);
            // Past a few answered refusals a flood is only cut off, so it cannot hold descriptors.
            if (m_refused.size() >= kMaxAnsweredRefusals) {
                connection->abort();
                connection->deleteLater();
                continue;
            }
            // Answered at once and closed, so that a full server still tells the client why.
            m_refused.append(connection);
            connect(connection, &HttpConnection::finished, this, [this](HttpConnection* c) {
                m_refused.removeAll(c);
                c->deleteLater();
            });
            connection->refuse(503, "too many connections");
            continue;
        }
        m_connections.append(connection);
        connect(connection, &HttpConnection::requestReceived, this, &HttpListener::requestReceived);
        connect(connection, &HttpConnection::upgradeRequested, this, &HttpListener::onUpgrade);
        connect(connection, &HttpConnection::finished, this, [this](HttpConnection* c) {
            m_connections.removeAll(c);
            c->deleteLater();
        });
    }
}

void HttpListener::onUpgrade(HttpConnection* connection, const HttpRequest& request)
{
    HttpResponse refusal;
    if (m_upgradeCheck && !m_upgradeCheck(request, &refusal)) {
        // Refused before the handshake: the client sees a plain HTTP error, as from the hosted gateway.
        connection->respondAndClose(refusal);
        return;
    }
    // Removed before takeSocket cuts its signals, since its finished handler will no longer fire
    // to remove it.
    m_connections.removeAll(connection);
    QTcpSocket* socket = connection->takeSocket();
    connection->deleteLater();
    if (!socket)
        return;
    m_handshaking.removeAll(nullptr);
    m_handshaking.append(socket);
    // Reads the handshake that readHead only peeked at; a completed handshake arrives through the
    // newConnection handler in the constructor.
    m_webSockets->handleConnection(socket);
}

} // namespace localbackend
