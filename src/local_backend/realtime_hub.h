#pragma once

#include "local_backend/caller.h"
#include "local_backend/row_filter.h"
#include "local_backend/server_limits.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>

#include <functional>
#include <optional>

namespace localbackend {

class LocalStore;

/// The realtime endpoint: Phoenix channels over WebSocket. Each joined channel holds its
/// postgres_changes bindings and the account its access token names; every stored change goes to
/// the channels whose bindings match and whose account may read the row.
/// Both wire versions are spoken, chosen per socket by the `vsn` of its URL: 1.0.0 (JSON object
/// frames) and 2.0.0 (JSON array frames [join_ref, ref, topic, event, payload]).
/// A channel ends with a system error when its access token expires without a new one, or when
/// its session is signed out; a socket silent for the idle time-out is closed.
class RealtimeHub : public QObject
{
    Q_OBJECT
public:
    /// Answers the caller a token stands for, or nothing for a refused token (with the reason), and
    /// the token's expiry in seconds since the epoch (0 for none).
    using TokenCheck = std::function<std::optional<Caller>(const QString& token, QString* reason, qint64* expiresAt)>;

    RealtimeHub(LocalStore& store, TokenCheck check, const ServerLimits& limits = {}, QObject* parent = nullptr);
    ~RealtimeHub() override;

    void addSocket(QWebSocket* socket);
    /// Drops every socket at once, as a lost network would.
    void dropAll();
    int socketCount() const { return m_sockets.size(); }
    /// The channels joined now over every socket whose topic begins with `topicPrefix` (all for an empty one).
    int channelCount(const QString& topicPrefix = {}) const;

    /// Closes every channel joined with a token of this session.
    void closeSession(const QString& sessionId);

    void publish(const QString& table, const QString& type, const QJsonObject& record, const QJsonObject& oldRecord);

private:
    struct Binding
    {
        qint64 id = 0;
        QString event;
        QString schema;
        QString table;
        QString filterText;
        std::optional<RowFilter::Node> filter;
    };
    struct Channel
    {
        QString topic;
        QString joinRef;
        Caller caller;
        qint64 expiresAt = 0;
        QList<Binding> bindings;
    };
    struct Socket
    {
        QPointer<QWebSocket> socket;
        QList<Channel> channels;
        qint64 lastSeenMs = 0;
    };

    void onMessage(QWebSocket* socket, const QString& text);
    void join(Socket& s, const QJsonObject& frame);
    /// What a joined channel keeps of its client's text; every filter of it is matched against each stored change.
    static qsizetype heldText(const Channel& channel);
    void send(QWebSocket* socket, const QString& topic, const QString& event, const QJsonObject& payload,
              const QJsonValue& ref, const QJsonValue& joinRef = QJsonValue());
    void reply(QWebSocket* socket, const QJsonObject& frame, const QString& status, const QJsonObject& response);
    Socket* find(QWebSocket* socket);
    void closeChannel(QWebSocket* socket, const Channel& channel, const QString& message);
    void sweep();

    LocalStore& m_store;
    TokenCheck m_check;
    ServerLimits m_limits;
    QTimer m_sweep;
    QList<Socket> m_sockets;
    qint64 m_nextBindingId = 1000;
};

} // namespace localbackend
