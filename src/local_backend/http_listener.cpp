#include "local_backend/http_listener.h"

#include <QWebSocket>

namespace localbackend {

HttpListener::HttpListener(QObject* parent)
    : QObject(parent)
    , m_webSockets(new QWebSocketServer(QStringLiteral("corvanta-local-backend"), QWebSocketServer::NonSecureMode,
                                        this))
{
    connect(m_webSockets, &QWebSocketServer::newConnection, this, [this] {
        while (m_webSockets->hasPendingConnections()) {
            QWebSocket* socket = m_webSockets->nextPendingConnection();
            emit webSocketConnected(socket);
        }
    });
}

HttpListener::~HttpListener()
{
    close();
}

bool HttpListener::listen(quint16 port, QString* error)
{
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
    const auto connections = m_connections;
    m_connections.clear();
    for (const auto& c : connections) {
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
        auto* connection = new HttpConnection(socket, this);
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
    m_connections.removeAll(connection);
    QTcpSocket* socket = connection->takeSocket();
    connection->deleteLater();
    if (!socket)
        return;
    m_handshaking.removeAll(nullptr);
    m_handshaking.append(socket);
    m_webSockets->handleConnection(socket);
}

} // namespace localbackend
