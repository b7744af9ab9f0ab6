#pragma once

// Shared by the local backend tests: a backend in a temporary folder and a plain HTTP client
// that sends exactly the bytes a test writes.

#include "local_backend/local_backend.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <memory>

struct HttpAnswer
{
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;

    QJsonValue json() const
    {
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        if (doc.isObject())
            return doc.object();
        if (doc.isArray())
            return doc.array();
        return QJsonDocument::fromJson("[" + body + "]").array().at(0);
    }
    QJsonObject object() const { return json().toObject(); }
    QJsonArray array() const { return json().toArray(); }
    QByteArray header(const QByteArray& name) const
    {
        for (const auto& h : headers) {
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        }
        return {};
    }
};

class BackendFixture
{
public:
    explicit BackendFixture(quint16 port = 0, const QString& dataDir = {})
    {
        m_options.dataDir = dataDir.isEmpty() ? m_dir.path() : dataDir;
        m_options.port = port;
        m_options.passwordIterations = 1000; // keeps sign-ups quick in tests
        restart();
    }

    /// A backend with its own limits (shortened time-outs, small caps) and PBKDF2 rounds.
    explicit BackendFixture(const localbackend::ServerLimits& limits, int passwordIterations = 1000)
    {
        m_options.dataDir = m_dir.path();
        m_options.passwordIterations = passwordIterations;
        m_options.limits = limits;
        restart();
    }

    /// A cheap read any caller may make: true when the server answers it.
    bool answers() { return get("/rest/v1/global_item_dictionary?select=*&limit=1").status == 200; }

    void restart()
    {
        backend.reset();
        backend = std::make_unique<localbackend::LocalBackend>(m_options);
        QString error;
        if (!backend->start(&error))
            qFatal("local backend did not start: %s", qPrintable(error));
        m_options.port = backend->port();
    }

    QString dataDir() const { return m_options.dataDir; }

    /// The server's own key (the hosted service-role key): requests carrying it write with the server's rights.
    QString serviceKey() const
    {
        QFile file(m_options.dataDir + QStringLiteral("/service_key"));
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().trimmed()) : QString();
    }

    /// `target` is the path and the raw query, sent as written.
    HttpAnswer send(const QByteArray& method, const QByteArray& target, const QByteArray& body = {},
                    const QString& bearer = {}, const QList<QPair<QByteArray, QByteArray>>& headers = {},
                    bool withKey = true)
    {
        QNetworkRequest request(QUrl::fromEncoded(backend->url().toLatin1() + target));
        if (withKey)
            request.setRawHeader("apikey", backend->anonKey().toLatin1());
        request.setRawHeader("Authorization", "Bearer " + (bearer.isEmpty() ? backend->anonKey() : bearer).toLatin1());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        for (const auto& [name, value] : headers)
            request.setRawHeader(name, value);
        QNetworkReply* reply = m_net.sendCustomRequest(request, method, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        HttpAnswer answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
        answer.headers = reply->rawHeaderPairs();
        answer.error = reply->error();
        reply->deleteLater();
        return answer;
    }

    HttpAnswer get(const QByteArray& target, const QString& bearer = {},
                   const QList<QPair<QByteArray, QByteArray>>& headers = {})
    {
        return send("GET", target, {}, bearer, headers);
    }

    HttpAnswer post(const QByteArray& target, const QJsonValue& body, const QString& bearer = {},
                    const QList<QPair<QByteArray, QByteArray>>& headers = {})
    {
        const QByteArray bytes = body.isArray() ? QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact)
                                                : QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
        return send("POST", target, bytes, bearer, headers);
    }

    /// Signs up through the wire and answers {uid, access token}.
    QPair<QString, QString> signUp(const QString& email, const QString& password = QStringLiteral("secret-123"))
    {
        const HttpAnswer a = post("/auth/v1/signup", QJsonObject { { "email", email }, { "password", password } });
        const QJsonObject o = a.object();
        return { o.value("user").toObject().value("id").toString(), o.value("access_token").toString() };
    }

    static QByteArray enc(const QString& value) { return QUrl::toPercentEncoding(value); }

    std::unique_ptr<localbackend::LocalBackend> backend;

private:
    QTemporaryDir m_dir;
    localbackend::LocalBackend::Options m_options;
    QNetworkAccessManager m_net;
};

/// A plain TCP client that sends exactly the bytes a test writes and keeps all it receives.
class RawClient
{
public:
    explicit RawClient(quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] { closed = true; });
        QObject::connect(&socket, &QTcpSocket::errorOccurred, [this](QAbstractSocket::SocketError) {
            if (socket.state() == QAbstractSocket::UnconnectedState)
                closed = true;
        });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }

    bool waitConnected()
    {
        return QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::ConnectedState || closed; }, 5000)
            && socket.state() == QAbstractSocket::ConnectedState;
    }

    void write(const QByteArray& bytes) { socket.write(bytes); }

    /// The status of the first answer received; 0 when none.
    int status() const
    {
        if (!received.startsWith("HTTP/1.1 "))
            return 0;
        return received.mid(9, 3).toInt();
    }

    /// The body of the first answer once it has fully arrived; empty until then.
    QByteArray body() const
    {
        const qsizetype end = received.indexOf("\r\n\r\n");
        if (end < 0)
            return {};
        const QRegularExpression lengthHeader("\r\ncontent-length: *(\\d+)", QRegularExpression::CaseInsensitiveOption);
        const qsizetype length = lengthHeader.match(received.left(end + 2)).captured(1).toLongLong();
        return received.mid(end + 4, length);
    }

    QTcpSocket socket;
    QByteArray received;
    bool closed = false;
};

/// A realtime connection that keeps every frame it receives; array frames (protocol 2.0.0) are
/// kept in `arrays`.
class RealtimeProbe
{
public:
    explicit RealtimeProbe(localbackend::LocalBackend& backend, const QString& key = {},
                           const QString& vsn = QStringLiteral("1.0.0"))
    {
        QString url = backend.url();
        url.replace(QLatin1String("http://"), QLatin1String("ws://"));
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
            const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
            if (doc.isArray())
                arrays.append(doc.array());
            else
                frames.append(doc.object());
        });
        socket.open(
            QUrl(url + "/realtime/v1/websocket?apikey=" + (key.isEmpty() ? backend.anonKey() : key) + "&vsn=" + vsn));
    }

    bool waitConnected()
    {
        if (socket.state() == QAbstractSocket::ConnectedState)
            return true;
        QEventLoop loop;
        QObject::connect(&socket, &QWebSocket::connected, &loop, &QEventLoop::quit);
        QObject::connect(&socket, &QWebSocket::disconnected, &loop, &QEventLoop::quit);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        return socket.state() == QAbstractSocket::ConnectedState;
    }

    void sendFrame(const QJsonObject& frame)
    {
        socket.sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    }

    /// Joins one topic with the given bindings; answers the reply frame.
    QJsonObject join(const QString& topic, const QJsonArray& bindings, const QString& token)
    {
        const QString ref = QString::number(++m_ref);
        sendFrame(
            { { "topic", "realtime:" + topic },
              { "event", "phx_join" },
              { "ref", ref },
              { "join_ref", ref },
              { "payload",
                QJsonObject { { "config",
                                QJsonObject { { "broadcast", QJsonObject { { "ack", false }, { "self", false } } },
                                              { "presence", QJsonObject { { "key", "" } } },
                                              { "private", false },
                                              { "postgres_changes", bindings } } },
                              { "access_token", token } } } });
        return waitFor([&](const QJsonObject& f) {
            return f.value("event") == QLatin1String("phx_reply") && f.value("ref").toString() == ref;
        });
    }

    /// A heartbeat and its reply: the server answers frames in order and sends its frames in order, so by then
    /// it has handled every frame sent before and every frame it sent earlier has arrived.
    bool roundTrip()
    {
        const QString ref = QString::number(++m_ref);
        sendFrame({ { "topic", "phoenix" }, { "event", "heartbeat" }, { "payload", QJsonObject() }, { "ref", ref } });
        return !waitFor([&](const QJsonObject& f) {
                    return f.value("event") == QLatin1String("phx_reply") && f.value("ref").toString() == ref;
                }).isEmpty();
    }

    /// Waits up to 5 s for a frame that satisfies the predicate among those not yet taken.
    template <typename Pred> QJsonObject waitFor(Pred pred, int ms = 5000)
    {
        QJsonObject found;
        const auto take = [&] {
            for (qsizetype i = 0; i < frames.size(); ++i) {
                if (pred(frames[i])) {
                    found = frames.takeAt(i);
                    return true;
                }
            }
            return false;
        };
        if (!QTest::qWaitFor(take, ms))
            return {};
        return found;
    }

    QList<QJsonObject> changes()
    {
        QList<QJsonObject> out;
        for (qsizetype i = 0; i < frames.size();) {
            if (frames[i].value("event") == QLatin1String("postgres_changes"))
                out.append(frames.takeAt(i));
            else
                ++i;
        }
        return out;
    }

    /// Waits up to 5 s for an array frame of this event (and topic, when given) among those not yet taken.
    QJsonArray waitForArray(const QString& event, const QString& topic = {}, int ms = 5000)
    {
        QJsonArray found;
        const auto take = [&] {
            for (qsizetype i = 0; i < arrays.size(); ++i) {
                if (arrays[i].at(3).toString() == event && (topic.isEmpty() || arrays[i].at(2).toString() == topic)) {
                    found = arrays.takeAt(i);
                    return true;
                }
            }
            return false;
        };
        if (!QTest::qWaitFor(take, ms))
            return {};
        return found;
    }

    QWebSocket socket;
    QList<QJsonObject> frames;
    QList<QJsonArray> arrays;

private:
    int m_ref = 0;
};
