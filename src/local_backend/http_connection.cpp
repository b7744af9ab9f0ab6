#include "local_backend/http_connection.h"

#include <QTimer>

namespace localbackend {

namespace {
constexpr qsizetype kMaxHead = 64 * 1024;
constexpr qsizetype kMaxBody = 32 * 1024 * 1024;

QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 416: return "Range Not Satisfiable";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Decodes the chunked transfer coding: false while the body is incomplete or, with bad set, malformed.
bool decodeChunked(const QByteArray& data, qsizetype from, QByteArray* body, qsizetype* consumed, bool* bad)
{
    qsizetype pos = from;
    body->clear();
    while (true) {
        const qsizetype lineEnd = data.indexOf("\r\n", pos);
        if (lineEnd < 0)
            return false;
        QByteArray sizeText = data.mid(pos, lineEnd - pos);
        const qsizetype semi = sizeText.indexOf(';');
        if (semi >= 0)
            sizeText.truncate(semi);
        bool ok = false;
        const qlonglong size = sizeText.trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0 || body->size() + size > kMaxBody) {
            *bad = true;
            return false;
        }
        pos = lineEnd + 2;
        if (size == 0) {
            const qsizetype end = data.indexOf("\r\n\r\n", pos - 2);
            if (end < 0)
                return false;
            *consumed = end + 4;
            return true;
        }
        if (data.size() < pos + size + 2)
            return false;
        body->append(data.mid(pos, size));
        pos += size + 2;
    }
}
} // namespace

HttpConnection::HttpConnection(QTcpSocket* socket, QObject* parent)
    : QObject(parent)
    , m_socket(socket)
{
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::onReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, [this] { emit finished(this); });
}

HttpConnection::~HttpConnection() = default;

QTcpSocket* HttpConnection::takeSocket()
{
    QTcpSocket* s = m_socket;
    if (s) {
        disconnect(s, nullptr, this, nullptr);
        s->setParent(nullptr);
    }
    m_socket = nullptr;
    return s;
}

void HttpConnection::abort()
{
    if (m_socket)
        m_socket->abort();
}

void HttpConnection::onReadyRead()
{
    if (!m_socket)
        return;
    if (m_first) {
        // Look before reading: an upgrade must leave the handshake in the socket for the
        // WebSocket server to read.
        const QByteArray peek = m_socket->peek(m_socket->bytesAvailable());
        const qsizetype end = peek.indexOf("\r\n\r\n");
        if (end < 0) {
            if (peek.size() > kMaxHead)
                fail(431, "request head too large");
            return;
        }
        m_first = false;
        HttpRequest head;
        QByteArray error;
        if (parseHead(peek.left(end), head, &error)
            && head.header("upgrade").toLower().contains("websocket")) {
            emit upgradeRequested(this, head);
            return;
        }
    }
    m_buffer.append(m_socket->readAll());
    processBuffer();
}

void HttpConnection::processBuffer()
{
    while (!m_busy && m_socket) {
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_buffer.size() > kMaxHead)
                fail(431, "request head too large");
            return;
        }
        HttpRequest request;
        QByteArray error;
        if (!parseHead(m_buffer.left(end), request, &error)) {
            fail(400, error);
            return;
        }
        const qsizetype bodyStart = end + 4;
        qsizetype consumed = bodyStart;
        if (request.header("transfer-encoding").toLower().contains("chunked")) {
            bool bad = false;
            if (!decodeChunked(m_buffer, bodyStart, &request.body, &consumed, &bad)) {
                if (bad)
                    fail(400, "bad chunked body");
                return;
            }
        } else {
            const QByteArray lengthText = request.header("content-length");
            qlonglong length = 0;
            if (!lengthText.isEmpty()) {
                bool ok = false;
                length = lengthText.trimmed().toLongLong(&ok);
                if (!ok || length < 0) {
                    fail(400, "bad content length");
                    return;
                }
                if (length > kMaxBody) {
                    fail(413, "body too large");
                    return;
                }
            }
            if (m_buffer.size() < bodyStart + length)
                return;
            request.body = m_buffer.mid(bodyStart, length);
            consumed = bodyStart + length;
        }
        m_buffer.remove(0, consumed);
        m_closeAfter = request.header("connection").toLower().contains("close");
        m_busy = true;
        emit requestReceived(this, request);
    }
}

bool HttpConnection::parseHead(const QByteArray& head, HttpRequest& request, QByteArray* error)
{
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    if (first.size() != 3 || !first[2].startsWith("HTTP/1.")) {
        *error = "bad request line";
        return false;
    }
    request.method = first[0].toUpper();
    const QByteArray target = first[1];
    const qsizetype q = target.indexOf('?');
    const QByteArray rawPath = q < 0 ? target : target.left(q);
    request.rawQuery = q < 0 ? QByteArray() : target.mid(q + 1);
    request.path = QString::fromUtf8(QByteArray::fromPercentEncoding(rawPath));
    if (first[2] == "HTTP/1.0")
        request.headers.insert("connection", "close");
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            *error = "bad header line";
            return false;
        }
        request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    return true;
}

void HttpConnection::respond(const HttpResponse& response)
{
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
    for (const auto& h : response.headers)
        out += h.first + ": " + h.second + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += m_closeAfter ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    out += "\r\n";
    out += response.body;
    m_socket->write(out);
    m_busy = false;
    if (m_closeAfter) {
        m_socket->disconnectFromHost();
        return;
    }
    // Further pipelined requests are taken from the event loop, not from inside the answer.
    QTimer::singleShot(0, this, [this] { processBuffer(); });
}

void HttpConnection::respondAndClose(const HttpResponse& response)
{
    m_closeAfter = true;
    respond(response);
}

void HttpConnection::fail(int status, const QByteArray& message)
{
    m_closeAfter = true;
    HttpResponse r;
    r.status = status;
    r.setHeader("Content-Type", "text/plain");
    r.body = message;
    m_busy = true;
    respond(r);
}

} // namespace localbackend
