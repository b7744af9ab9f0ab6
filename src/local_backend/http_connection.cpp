#include "local_backend/http_connection.h"

#include <QJsonObject>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace localbackend {

namespace {

// How long a closing connection's unread input is still taken and thrown away, so that the
// client reads the answer instead of a reset.
constexpr int kDrainMs = 2000;
// A connection refused for the connection cap holds its descriptor only briefly.
constexpr int kRefusedDrainMs = 250;
constexpr qsizetype kMaxChunkLine = 1024;
constexpr qint64 kReadAhead = 64 * 1024;

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 406:
        return "Not Acceptable";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 416:
        return "Range Not Satisfiable";
    case 422:
        return "Unprocessable Entity";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

bool isUpgrade(const HttpRequest& request)
{
    return request.method == "GET" && request.header("upgrade").toLower().contains("websocket");
}

} // namespace

HttpConnection::HttpConnection(QTcpSocket* socket, const ServerLimits& limits, QObject* parent)
    : QObject(parent)
    , m_socket(socket)
    , m_limits(limits)
    , m_drainMs(kDrainMs)
{
    socket->setParent(this);
    // Input is taken only as requests are read: a client that floods a busy connection is held
    // back by TCP instead of filling memory.
    socket->setReadBufferSize(m_limits.maxHeadBytes + kReadAhead);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &HttpConnection::onTimeout);
    connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::processInput);
    // A request held back for unread answers is taken once the client reads them.
    connect(socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_state == State::Idle)
            processInput();
    });
    connect(socket, &QTcpSocket::disconnected, this, [this] { emit finished(this); });
    // A new connection must send its first head as quickly as any later one.
    m_timer.start(m_limits.headerTimeoutMs);
}

HttpConnection::~HttpConnection() = default;

HttpResponse HttpConnection::errorResponse(int status, const QByteArray& message)
{
    return HttpResponse::json(status,
                              QJsonObject { { QStringLiteral("code"), QString::number(status) },
                                            { QStringLiteral("message"), QString::fromUtf8(message) },
                                            { QStringLiteral("details"), QJsonValue() },
                                            { QStringLiteral("hint"), QJsonValue() } });
}

QTcpSocket* HttpConnection::takeSocket()
{
    m_timer.stop();
    QTcpSocket* s = m_socket;
    if (s) {
        disconnect(s, nullptr, this, nullptr);
        s->setParent(nullptr);
        s->setReadBufferSize(0);
    }
    m_socket = nullptr;
    return s;
}

void HttpConnection::abort()
{
    m_timer.stop();
    if (m_socket)
        m_socket->abort();
}

void HttpConnection::processInput()
{
    takeInput();
    if (!m_socket || m_socket->readBufferSize() <= 0 || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    // A full read buffer stops the socket reading from the network, and reading only from that buffer
    // does not start it again: a client that pipelined more than the buffer holds would wait for
    // answers that never come. Setting the size again lets it read as far as there is room.
    const qint64 size = m_socket->readBufferSize();
    m_socket->setReadBufferSize(0);
    m_socket->setReadBufferSize(size);
}

void HttpConnection::takeInput()
{
    while (m_socket) {
        switch (m_state) {
        case State::Busy:
            return;
        case State::Closing:
            // Thrown away: the answer is out, the connection ends.
            m_socket->readAll();
            return;
        case State::Idle:
            if (m_socket->bytesAvailable() <= 0 || m_socket->bytesToWrite() > m_limits.maxUnsentAnswerBytes)
                return;
            m_state = State::Head;
            m_timer.start(m_limits.headerTimeoutMs);
            [[fallthrough]];
        case State::Head:
            if (!readHead())
                return;
            break;
        case State::Body:
            if (!readBody())
                return;
            break;
        }
    }
}

bool HttpConnection::readHead()
{
    const qint64 available = m_socket->bytesAvailable();
    if (available <= 0)
        return false;
    // Peeked, not read: an upgrade must leave the handshake in the socket.
    const QByteArray view = m_socket->peek(qMin<qint64>(available, m_limits.maxHeadBytes + 4));
    const qsizetype end = view.indexOf("\r\n\r\n");
    const QByteArray problem = http::RequestHeadParser::problem(view, end, m_limits.maxQueryBytes + 64);
    if (!problem.isEmpty()) {
        fail(400, problem);
        return false;
    }
    if (end < 0) {
        if (view.size() > m_limits.maxHeadBytes)
            fail(400, "request head too large");
        return false;
    }
    HttpRequest request;
    QByteArray error;
    if (!http::RequestHeadParser::parse(view.left(end), m_limits.maxQueryBytes, request, &error)) {
        fail(400, error);
        return false;
    }
    request.peer = m_socket->peerAddress().toString();
    if (isUpgrade(request)) {
        m_timer.stop();
        m_state = State::Busy;
        m_upgradeHeadSize = end + 4;
        emit upgradeRequested(this, request);
        return false;
    }
    m_socket->read(end + 4);
    m_closeAfter = request.header("connection").toLower().contains("close");
    m_request = request;
    m_request.body.clear();
    if (request.headers.contains("transfer-encoding")) {
        m_chunk = Chunk::SizeLine;
    } else {
        m_chunk = Chunk::None;
        const QByteArray lengthText = request.header("content-length");
        m_bodyLeft = 0;
        if (!lengthText.isEmpty()) {
            bool ok = lengthText.size() <= 18;
            for (char c : lengthText)
                ok = ok && c >= '0' && c <= '9';
            m_bodyLeft = ok ? lengthText.toLongLong(&ok) : -1;
            if (!ok || m_bodyLeft < 0) {
                fail(400, "bad content length");
                return false;
            }
            if (m_bodyLeft > m_limits.maxBodyBytes) {
                fail(413, "body too large");
                return false;
            }
        }
    }
    // A client that waits to be asked for its body (curl does for larger ones) is asked at once.
    if (request.header("expect").toLower() == "100-continue" && (m_bodyLeft > 0 || m_chunk != Chunk::None))
        m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    m_state = State::Body;
    m_timer.start(m_limits.headerTimeoutMs);
    return true;
}

bool HttpConnection::readBody()
{
    if (m_chunk != Chunk::None) {
        if (!readChunked())
            return false;
    } else if (m_bodyLeft > 0) {
        const QByteArray part = m_socket->read(m_bodyLeft);
        if (part.isEmpty())
            return false;
        m_request.body.append(part);
        m_bodyLeft -= part.size();
        // A body that keeps arriving keeps its connection.
        m_timer.start(m_limits.headerTimeoutMs);
        if (m_bodyLeft > 0)
            return false;
    }
    m_timer.stop();
    m_state = State::Busy;
    const HttpRequest request = std::move(m_request);
    m_request = HttpRequest();
    emit requestReceived(this, request);
    return true;
}

// Decodes the chunked transfer coding as it arrives, reading exactly its bytes from the socket.
bool HttpConnection::readChunked()
{
    while (true) {
        switch (m_chunk) {
        case Chunk::None:
            return true;
        case Chunk::SizeLine:
        case Chunk::Trailer: {
            if (!m_socket->canReadLine()) {
                if (m_socket->bytesAvailable() > kMaxChunkLine)
                    fail(400, "bad chunked body");
                return false;
            }
            const QByteArray line = m_socket->readLine(kMaxChunkLine + 1);
            if (!line.endsWith("\r\n")) {
                fail(400, "bad chunked body");
                return false;
            }
            if (m_chunk == Chunk::Trailer) {
                if (line == "\r\n")
                    m_chunk = Chunk::None;
                continue;
            }
            QByteArray sizeText = line.chopped(2);
            const qsizetype semi = sizeText.indexOf(';');
            if (semi >= 0)
                sizeText.truncate(semi);
            bool ok = !sizeText.trimmed().isEmpty();
            const qlonglong size = ok ? sizeText.trimmed().toLongLong(&ok, 16) : -1;
            if (!ok || size < 0) {
                fail(400, "bad chunked body");
                return false;
            }
            if (m_request.body.size() + size > m_limits.maxBodyBytes) {
                fail(413, "body too large");
                return false;
            }
            m_chunkLeft = size;
            m_chunk = size == 0 ? Chunk::Trailer : Chunk::Data;
            m_timer.start(m_limits.headerTimeoutMs);
            continue;
        }
        case Chunk::Data: {
            const QByteArray part = m_socket->read(m_chunkLeft);
            if (part.isEmpty())
                return false;
            m_request.body.append(part);
            m_chunkLeft -= part.size();
            m_timer.start(m_limits.headerTimeoutMs);
            if (m_chunkLeft == 0)
                m_chunk = Chunk::DataEnd;
            continue;
        }
        case Chunk::DataEnd:
            if (m_socket->bytesAvailable() < 2)
                return false;
            if (m_socket->read(2) != "\r\n") {
                fail(400, "bad chunked body");
                return false;
            }
            m_chunk = Chunk::SizeLine;
            continue;
        }
    }
}

void HttpConnection::write(const HttpResponse& response, bool close)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
    for (const auto& h : response.headers)
        out += h.first + ": " + h.second + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    out += "\r\n";
    out += response.body;
    m_socket->write(out);
}

void HttpConnection::respond(const HttpResponse& response)
{
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState || m_state == State::Closing)
        return;
    if (m_upgradeHeadSize > 0) {
        // A refused upgrade: its handshake was only looked at.
        m_socket->read(m_upgradeHeadSize);
        m_upgradeHeadSize = 0;
        m_closeAfter = true;
    }
    write(response, m_closeAfter);
    if (m_closeAfter) {
        closeGracefully(m_drainMs);
        return;
    }
    m_state = State::Idle;
    m_timer.start(m_limits.idleTimeoutMs);
    // Further pipelined requests are taken from the event loop, not from inside the answer.
    QTimer::singleShot(0, this, [this] { processInput(); });
}

void HttpConnection::respondAndClose(const HttpResponse& response)
{
    m_closeAfter = true;
    respond(response);
}

void HttpConnection::refuse(int status, const QByteArray& message)
{
    m_closeAfter = true;
    m_drainMs = kRefusedDrainMs;
    m_state = State::Busy;
    respond(errorResponse(status, message));
}

void HttpConnection::fail(int status, const QByteArray& message)
{
    m_closeAfter = true;
    m_state = State::Busy;
    respond(errorResponse(status, message));
}

void HttpConnection::closeGracefully(int drainMs)
{
    m_state = State::Closing;
    if (!m_socket)
        return;
    // Send the answer, then end our side and take what the client still sends until it closes
    // too: closing with unread input would reset the connection and lose the answer.
    m_socket->flush();
    const auto halfClose = [this] {
        if (!m_socket || m_socket->bytesToWrite() > 0)
            return;
        const qintptr fd = m_socket->socketDescriptor();
        if (fd >= 0) {
#ifdef Q_OS_WIN
            ::shutdown(static_cast<SOCKET>(fd), SD_SEND);
#else
            ::shutdown(static_cast<int>(fd), SHUT_WR);
#endif
        }
    };
    connect(m_socket, &QTcpSocket::bytesWritten, this, halfClose);
    halfClose();
    m_socket->readAll();
    m_timer.start(drainMs);
}

void HttpConnection::onTimeout()
{
    if (!m_socket)
        return;
    switch (m_state) {
    case State::Idle:
        m_socket->disconnectFromHost();
        break;
    case State::Head:
    case State::Body:
    case State::Closing:
        m_socket->abort();
        break;
    case State::Busy:
        break;
    }
}

} // namespace localbackend
