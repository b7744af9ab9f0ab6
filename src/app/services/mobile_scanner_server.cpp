#include "services/mobile_scanner_server.h"

#include "backend/value_text.h"
#include "common/http_request_head.h"
#include "core/log_categories.h"
#include "platform/preferences.h"
#include "services/scanner_relay_socket.h"
#include "services/windows_keyboard_service.h"
#include "utils/plain_text.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {

const QString TokenKey = QStringLiteral("corvanta_scanner_pair_token");
const QString AddressVariable = QStringLiteral("CORVANTA_SCANNER_ADDRESS");
// A WebSocket handshake is a few hundred bytes; anything this long is not one.
constexpr qint64 MaxRequestHeadBytes = 8192;

void log(const QString& line)
{
    qCInfo(lcScanner).noquote() << line;
}

// JSON string literal of `text`, quotes included.
QByteArray jsonString(const QString& text)
{
    const QByteArray array = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// Control characters (line breaks, tab, escape, ...) could turn a scanned value into commands for the
// window that receives it, and format characters (zero-width, bidirectional overrides) make a code
// look other than it is; only the rest of the value is typed.
QString printableOnly(const QString& value)
{
    return PlainText::withoutControls(value);
}

QList<MobileScannerServer::Interface> listInterfaces()
{
    QList<MobileScannerServer::Interface> result;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& nif : interfaces) {
        MobileScannerServer::Interface entry;
        entry.name = nif.humanReadableName();
        for (const QNetworkAddressEntry& e : nif.addressEntries()) {
            const QHostAddress ip = e.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLoopback() || ip.isLinkLocal())
                continue;
            entry.ipv4Addresses << ip.toString();
        }
        if (!entry.ipv4Addresses.isEmpty())
            result << entry;
    }
    return result;
}

} // namespace

MobileScannerServer::MobileScannerServer(Preferences& preferences, quint16 port, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_port(port)
    , m_lister(&listInterfaces)
{
}

MobileScannerServer::~MobileScannerServer()
{
    if (m_server)
        stop();
}

void MobileScannerServer::setInterfaceLister(InterfaceLister lister)
{
    m_lister = std::move(lister);
}

bool MobileScannerServer::isRunning() const
{
    return m_server != nullptr;
}

bool MobileScannerServer::isMobileConnected() const
{
    return !m_phone.isNull();
}

quint16 MobileScannerServer::port() const
{
    return m_server ? m_server->serverPort() : m_port;
}

QString MobileScannerServer::pairingUrl() const
{
    if (!m_server || m_localIp.isEmpty())
        return {};
    return QStringLiteral("ws://%1:%2/?token=%3").arg(m_localIp).arg(port()).arg(m_token);
}

QCoro::Task<QString> MobileScannerServer::start()
{
    if (m_server)
        co_return QString();

    m_localIp = findLocalIPv4();
    if (m_localIp.isEmpty())
        co_return QStringLiteral("Could not find local network address.");

    m_token = loadOrCreatePairToken();

    auto* server = new QTcpServer(this);
    if (!server->listen(QHostAddress::AnyIPv4, m_port)) {
        const QString error = server->errorString();
        delete server;
        co_return error;
    }
    m_server = server;
    m_upgrader = new QWebSocketServer(QStringLiteral("Corvanta Scanner"), QWebSocketServer::NonSecureMode, this);
    m_upgrader->setHandshakeTimeout(int(m_limits.handshake.count()));
    connect(m_server, &QTcpServer::newConnection, this, &MobileScannerServer::acceptPendingRequests);
    connect(m_server, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        log(QStringLiteral("Scanner server error: ") + (m_server ? m_server->errorString() : QString()));
    });
    connect(m_upgrader, &QWebSocketServer::newConnection, this, &MobileScannerServer::acceptUpgradedSockets);
    connect(m_upgrader, &QWebSocketServer::serverError, this, [this](QWebSocketProtocol::CloseCode) {
        log(QStringLiteral("WebSocket upgrade error: ") + (m_upgrader ? m_upgrader->errorString() : QString()));
    });

    log(QStringLiteral("Mobile Scanner Server started"));
    log(QStringLiteral("PC IP: ") + m_localIp);
    log(QStringLiteral("Port: ") + QString::number(port()));
    co_return QString();
}

void MobileScannerServer::stop()
{
    if (QWebSocket* phone = m_phone.data()) {
        m_phone.clear();
        phone->disconnect(this);
        phone->abort();
        phone->deleteLater();
        emit mobileConnectionChanged(false);
    }
    if (m_server) {
        m_server->close();
        // Requests still being read are children of the server; drop them with it.
        const auto pending = m_server->findChildren<QTcpSocket*>();
        for (QTcpSocket* socket : pending) {
            socket->disconnect(this);
            socket->abort();
        }
        m_server->deleteLater();
        m_server = nullptr;
    }
    if (m_upgrader) {
        m_upgrader->disconnect(this);
        m_upgrader->deleteLater();
        m_upgrader = nullptr;
    }
    m_token.clear();
    m_localIp.clear();
    log(QStringLiteral("Mobile Scanner Server stopped."));
}

QString MobileScannerServer::findLocalIPv4() const
{
    const QString fixed = qEnvironmentVariable(qPrintable(AddressVariable)).trimmed();
    if (!fixed.isEmpty()) {
        QHostAddress address;
        if (address.setAddress(fixed) && address.protocol() == QAbstractSocket::IPv4Protocol) {
            log(QStringLiteral("Selected network IP from %1: %2").arg(AddressVariable, address.toString()));
            return address.toString();
        }
        log(QStringLiteral("Ignoring %1: not an IPv4 address").arg(AddressVariable));
    }
    return chooseLocalIPv4(m_lister ? m_lister() : QList<Interface>());
}

QString MobileScannerServer::chooseLocalIPv4(const QList<Interface>& interfaces)
{
    static const QStringList virtualMarks = { "virtual", "vmware", "virtualbox", "hyper-v",  "hyperv",   "wsl",
                                              "vpn",     "tap",    "tunnel",     "loopback", "bluetooth" };
    static const QStringList preferredMarks = { "wi-fi", "wifi", "wlan", "ethernet", "lan" };
    const auto containsAny = [](const QString& name, const QStringList& marks) {
        for (const QString& m : marks) {
            if (name.contains(m))
                return true;
        }
        return false;
    };

    QStringList preferred;
    QStringList virtualOnes;
    QString firstNonVirtual;
    for (const Interface& nif : interfaces) {
        const QString name = nif.name.toLower();
        const bool isVirtual = containsAny(name, virtualMarks);
        const bool isPreferred = !isVirtual && containsAny(name, preferredMarks);
        for (const QString& address : nif.ipv4Addresses) {
            if (!isPrivateIPv4(address))
                continue;
            if (isVirtual)
                virtualOnes << address;
            else if (firstNonVirtual.isEmpty())
                firstNonVirtual = address;
            if (isPreferred)
                preferred << address;
        }
    }
    if (!preferred.isEmpty()) {
        log(QStringLiteral("Selected physical network IP: ") + preferred.first());
        return preferred.first();
    }
    if (!firstNonVirtual.isEmpty()) {
        log(QStringLiteral("Selected network IP: ") + firstNonVirtual);
        return firstNonVirtual;
    }
    if (!virtualOnes.isEmpty()) {
        log(QStringLiteral("Only virtual/private network IPs found. Using: ") + virtualOnes.first());
        return virtualOnes.first();
    }
    return {};
}

bool MobileScannerServer::isPrivateIPv4(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    bool okFirst = false;
    bool okSecond = false;
    const int first = parts[0].toInt(&okFirst, 10);
    const int second = parts[1].toInt(&okSecond, 10);
    if (!okFirst || !okSecond)
        return false;
    return first == 10 || (first == 192 && second == 168) || (first == 172 && second >= 16 && second <= 31);
}

QString MobileScannerServer::generatePairToken()
{
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool MobileScannerServer::tokensEqual(const QString& given, const QString& expected)
{
    const QByteArray a = given.toUtf8();
    const QByteArray b = expected.toUtf8();
    unsigned diff = a.size() == b.size() ? 0u : 1u;
    for (qsizetype i = 0; i < b.size(); ++i) {
        const char mine = i < a.size() ? a[i] : 0;
        diff |= static_cast<unsigned char>(mine ^ b[i]);
    }
    return diff == 0 && !b.isEmpty();
}

QString MobileScannerServer::loadOrCreatePairToken()
{
    const QString stored = m_preferences.stringOr(TokenKey).trimmed();
    if (!stored.isEmpty())
        return stored;
    const QString token = generatePairToken();
    if (!m_preferences.setString(TokenKey, token))
        log(QStringLiteral("Could not store the scanner pairing token; phones must pair again after a restart"));
    return token;
}

void MobileScannerServer::acceptPendingRequests()
{
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket* socket = m_server->nextPendingConnection();
        if (openConnections() >= m_limits.maxConnections) {
            refuseConnection(socket);
            continue;
        }
        m_connections.insert(socket);
        connect(socket, &QObject::destroyed, this, [this, socket] { m_connections.remove(socket); });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        // Tied to this object so that handing the socket to the WebSocket handshake removes it: from then
        // on the WebSocket owns the socket.
        connect(socket, &QTcpSocket::disconnected, this, [socket] { socket->deleteLater(); });
        // A caller that connects and then sends nothing, or sends its request a byte at a time, would
        // otherwise hold its place for ever. Handing the socket over deletes the timer.
        auto* deadline = new QTimer(socket);
        deadline->setObjectName(QStringLiteral("handshakeDeadline"));
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, [socket] {
            log(QStringLiteral("Scanner connection closed: no handshake in time"));
            socket->abort();
            socket->deleteLater();
        });
        deadline->start(m_limits.handshake);
        if (socket->bytesAvailable() > 0)
            readRequest(socket);
    }
}

void MobileScannerServer::refuseConnection(QTcpSocket* socket)
{
    log(QStringLiteral("Scanner connection refused: %1 connections are open").arg(openConnections()));
    socket->disconnect(this);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->write("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
    else
        QTimer::singleShot(1000, socket, [socket] { socket->abort(); });
}

void MobileScannerServer::readRequest(QTcpSocket* socket)
{
    // Only peeked: an accepted upgrade leaves the whole request for the WebSocket handshake to read.
    const QByteArray buffered = socket->peek(MaxRequestHeadBytes);
    const qsizetype end = buffered.indexOf("\r\n\r\n");
    if (!http::RequestHeadParser::problem(buffered, end, MaxRequestHeadBytes).isEmpty()) {
        answerAndClose(socket, 400);
        return;
    }
    if (end < 0) {
        if (buffered.size() >= MaxRequestHeadBytes)
            answerAndClose(socket, 400);
        return;
    }
    socket->disconnect(this);
    handleRequest(socket, buffered.left(end));
}

void MobileScannerServer::handleRequest(QTcpSocket* socket, const QByteArray& head)
{
    http::RequestHead request;
    QByteArray error;
    if (!http::RequestHeadParser::parse(head, MaxRequestHeadBytes, request, &error)) {
        answerAndClose(socket, 400);
        return;
    }
    const QUrl target = QUrl::fromEncoded(request.target);

    // The query is left out: it carries the pairing token.
    const QString rule(38, QLatin1Char('='));
    log(rule);
    log(QStringLiteral("CORVANTA SCANNER REQUEST RECEIVED"));
    log(QStringLiteral("Remote address: ") + socket->peerAddress().toString());
    log(QStringLiteral("Remote port: ") + QString::number(socket->peerPort()));
    log(QStringLiteral("Path: ") + target.path(QUrl::FullyEncoded));
    log(rule);

    const bool isUpgrade = request.method == "GET" && request.version == "HTTP/1.1"
        && request.header("upgrade").toLower() == "websocket" && request.headerTokens("connection").contains("upgrade")
        && request.header("sec-websocket-version") == "13" && !request.header("sec-websocket-key").isEmpty();
    if (!isUpgrade) {
        answerAndClose(socket, 400);
        return;
    }

    const QUrlQuery query(target);
    const QString token = query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    if (!query.hasQueryItem(QStringLiteral("token")) || !tokensEqual(token, m_token)) {
        answerAndClose(socket, 401);
        log(QStringLiteral("Rejected scanner connection: invalid token"));
        return;
    }

    // The upgraded socket belongs to its WebSocket from here on, not to the listening server; the
    // handshake server keeps its own time limit, and the phone is counted once it is adopted.
    delete socket->findChild<QTimer*>(QStringLiteral("handshakeDeadline"), Qt::FindDirectChildrenOnly);
    m_connections.remove(socket);
    // Qt's WebSocket reads a client's frames whether they are masked or not; the relay lets only masked ones
    // through and closes the connection on the first that is not.
    auto* relay = new ScannerRelaySocket(socket, m_upgrader);
    connect(relay, &ScannerRelaySocket::unmaskedFrameRefused, this,
            [] { log(QStringLiteral("Scanner connection closed: a frame was not masked")); });
    m_upgrader->handleConnection(relay);
}

void MobileScannerServer::answerAndClose(QTcpSocket* socket, int status)
{
    socket->disconnect(this);
    const QByteArray reason = status == 401 ? "Unauthorized" : "Bad Request";
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
                  + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
}

void MobileScannerServer::acceptUpgradedSockets()
{
    while (m_upgrader && m_upgrader->hasPendingConnections())
        adoptPhone(m_upgrader->nextPendingConnection());
}

void MobileScannerServer::adoptPhone(QWebSocket* phone)
{
    phone->setParent(this);
    // Qt would otherwise buffer messages of up to 256 MiB from anyone on the network.
    phone->setMaxAllowedIncomingFrameSize(MaxMessageBytes);
    phone->setMaxAllowedIncomingMessageSize(MaxMessageBytes);

    // The newest phone wins; the old one's close event no longer matches m_phone and changes nothing.
    if (QWebSocket* old = m_phone.data()) {
        m_phone = phone;
        old->close();
    }
    m_phone = phone;
    m_connections.insert(phone);
    connect(phone, &QObject::destroyed, this, [this, phone] { m_connections.remove(phone); });
    log(QStringLiteral("Mobile Scanner connected."));
    watchSilence(phone);

    connect(phone, &QWebSocket::textMessageReceived, this, [this, phone](const QString& text) {
        if (phone == m_phone)
            handleMessage(text);
    });
    connect(phone, &QWebSocket::binaryMessageReceived, this, [this, phone](const QByteArray& data) {
        if (phone == m_phone)
            handleMessage(QString::fromUtf8(data));
    });
    connect(phone, &QWebSocket::disconnected, this, [this, phone] {
        if (phone == m_phone)
            forgetPhone(phone, QStringLiteral("Mobile Scanner disconnected."));
        phone->deleteLater();
    });
    connect(phone, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this, phone](QAbstractSocket::SocketError) {
                if (phone != m_phone)
                    return;
                forgetPhone(phone, QStringLiteral("Mobile Scanner socket error: ") + phone->errorString());
                phone->disconnect(this);
                connect(phone, &QWebSocket::disconnected, phone, &QObject::deleteLater);
            });
    emit mobileConnectionChanged(true);
}

void MobileScannerServer::watchSilence(QWebSocket* phone)
{
    auto heard = std::make_shared<QElapsedTimer>();
    heard->start();
    const auto hear = [heard] { heard->restart(); };
    connect(phone, &QWebSocket::textMessageReceived, phone, hear);
    connect(phone, &QWebSocket::binaryMessageReceived, phone, hear);
    connect(phone, &QWebSocket::pong, phone, hear);

    // One timer aimed at the next moment that matters: half the limit after the last message (ask with a
    // ping), then the limit itself (give up), so a silent phone is closed when the limit is reached, not up to
    // a check interval later.
    const std::chrono::milliseconds limit = m_limits.phoneSilence;
    auto* watch = new QTimer(phone);
    watch->setSingleShot(true);
    const auto aim = [watch, heard, limit] {
        const auto silent = std::chrono::milliseconds(heard->elapsed());
        const auto next = silent < limit / 2 ? limit / 2 - silent : limit - silent;
        watch->start(std::max(std::chrono::milliseconds(1), next));
    };
    connect(watch, &QTimer::timeout, phone, [phone, heard, limit, aim] {
        const auto silent = std::chrono::milliseconds(heard->elapsed());
        if (silent >= limit) {
            // A phone that went out of range never says goodbye; its socket would stay open for good.
            log(QStringLiteral("Mobile Scanner closed: nothing heard for %1 ms").arg(limit.count()));
            phone->abort();
            return;
        }
        if (silent >= limit / 2)
            phone->ping();
        aim();
    });
    aim();
}

void MobileScannerServer::forgetPhone(QWebSocket* phone, const QString& logLine)
{
    Q_UNUSED(phone);
    m_phone.clear();
    log(logLine);
    emit mobileConnectionChanged(false);
}

void MobileScannerServer::handleMessage(const QString& data)
{
    if (data.toUtf8().size() > MaxMessageBytes) {
        log(QStringLiteral("Scanner message refused: larger than %1 bytes").arg(MaxMessageBytes));
        return;
    }
    log(QStringLiteral("Scanner message: ") + data);

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        log(QStringLiteral("Invalid scanner message: ") + error.errorString());
        return;
    }
    if (!doc.isObject())
        return;
    const QJsonObject message = doc.object();
    const QString type = ValueText::of(message.value(QStringLiteral("type")));
    if (type == QStringLiteral("scanner_ready")) {
        log(QStringLiteral("Corvanta Scanner is ready."));
        sendToMobile({ { QStringLiteral("type"), QStringLiteral("connection") },
                       { QStringLiteral("status"), QStringLiteral("connected") } });
    } else if (type == QStringLiteral("barcode")) {
        handleBarcode(message.value(QStringLiteral("value")));
    }
}

void MobileScannerServer::handleBarcode(const QJsonValue& value)
{
    const QString trimmed = ValueText::of(value).trimmed();
    if (trimmed.isEmpty())
        return;
    if (trimmed.toUcs4().size() > MaxBarcodeLength) {
        log(QStringLiteral("Barcode refused: longer than %1 characters").arg(MaxBarcodeLength));
        return;
    }
    const QString barcode = printableOnly(trimmed);
    if (barcode.isEmpty()) {
        log(QStringLiteral("Barcode refused: no printable characters"));
        return;
    }

    log(QStringLiteral("Barcode received: ") + barcode);
    QString error;
    if (WindowsKeyboardService::instance().sendText(barcode, &error))
        log(QStringLiteral("Barcode sent to active Windows application: ") + barcode);
    else
        log(QStringLiteral("Windows keyboard send error: ") + error);
    sendToMobile(
        { { QStringLiteral("type"), QStringLiteral("barcode_received") }, { QStringLiteral("value"), barcode } });
}

void MobileScannerServer::sendToMobile(const QList<QPair<QString, QString>>& fields)
{
    if (!m_phone)
        return;
    // Built by hand because QJsonObject sorts its keys and the phone expects them in this order.
    QByteArray json = "{";
    for (const auto& [key, value] : fields) {
        if (json.size() > 1)
            json += ',';
        json += jsonString(key) + ':' + jsonString(value);
    }
    json += '}';
    const qint64 sent = m_phone->sendTextMessage(QString::fromUtf8(json));
    if (sent < json.size())
        log(QStringLiteral("Send to mobile error: ") + m_phone->errorString());
}
