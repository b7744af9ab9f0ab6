#pragma once

#include "local_backend/http_request.h"
#include "local_backend/http_response.h"
#include "local_backend/server_limits.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace localbackend {

/// One client connection: parses requests one at a time and writes each answer before the
/// next request is read, so that a delayed answer keeps the order of a keep-alive connection.
/// A request head is only looked at until it is known not to be a WebSocket upgrade, so an
/// upgrade leaves its handshake unread for the WebSocket server, first request or not.
/// Malformed input is answered 400 (413 for a large body) and the connection is closed; a head
/// or body that stops arriving, or a kept-alive connection left idle, is closed after its time-out.
class HttpConnection : public QObject
{
    Q_OBJECT
public:
    HttpConnection(QTcpSocket* socket, const ServerLimits& limits, QObject* parent = nullptr);
    ~HttpConnection() override;

    void respond(const HttpResponse& response);
    void respondAndClose(const HttpResponse& response);
    /// Answers before reading anything (a refused connection) and closes.
    void refuse(int status, const QByteArray& message);
    /// Drops the connection at once, answered or not.
    void abort();

    /// The answer to an error of the HTTP layer, in the REST error shape.
    static HttpResponse errorResponse(int status, const QByteArray& message);

signals:
    void requestReceived(localbackend::HttpConnection* connection, const localbackend::HttpRequest& request);
    /// A request asks for a WebSocket upgrade; its handshake is still unread in the socket.
    void upgradeRequested(localbackend::HttpConnection* connection, const localbackend::HttpRequest& request);
    void finished(localbackend::HttpConnection* connection);

public:
    /// Hands the unread socket over (for the WebSocket handshake) and lets this object go.
    QTcpSocket* takeSocket();

private:
    enum class State { Idle, Head, Body, Busy, Closing };
    enum class Chunk { None, SizeLine, Data, DataEnd, Trailer };

    void processInput();
    void takeInput();
    bool readHead();
    bool readBody();
    bool readChunked();
    void fail(int status, const QByteArray& message);
    void write(const HttpResponse& response, bool close);
    void closeGracefully(int drainMs);
    void onTimeout();

    QPointer<QTcpSocket> m_socket;
    ServerLimits m_limits;
    State m_state = State::Idle;
    QTimer m_timer;
    HttpRequest m_request;
    qint64 m_bodyLeft = 0;
    Chunk m_chunk = Chunk::None;
    qint64 m_chunkLeft = 0;
    qint64 m_upgradeHeadSize = 0;
    bool m_closeAfter = false;
    int m_drainMs;
};

} // namespace localbackend
