#pragma once

#include "local_backend/http_request.h"
#include "local_backend/http_response.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>

namespace localbackend {

/// One client connection: parses requests one at a time and writes each answer before the
/// next request is read, so that a delayed answer keeps the order of a keep-alive connection.
class HttpConnection : public QObject
{
    Q_OBJECT
public:
    explicit HttpConnection(QTcpSocket* socket, QObject* parent = nullptr);
    ~HttpConnection() override;

    void respond(const HttpResponse& response);
    void respondAndClose(const HttpResponse& response);
    /// Drops the connection at once, answered or not.
    void abort();

signals:
    void requestReceived(localbackend::HttpConnection* connection, const localbackend::HttpRequest& request);
    /// The first request asks for a WebSocket upgrade; the socket is still unread.
    void upgradeRequested(localbackend::HttpConnection* connection, const localbackend::HttpRequest& request);
    void finished(localbackend::HttpConnection* connection);

public:
    /// Hands the unread socket over (for the WebSocket handshake) and lets this object go.
    QTcpSocket* takeSocket();

private:
    void onReadyRead();
    void processBuffer();
    bool parseHead(const QByteArray& head, HttpRequest& request, QByteArray* error);
    void fail(int status, const QByteArray& message);

    QPointer<QTcpSocket> m_socket;
    QByteArray m_buffer;
    bool m_first = true;
    bool m_busy = false;
    bool m_closeAfter = false;
};

} // namespace localbackend
