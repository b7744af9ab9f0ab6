#pragma once

#include "local_backend/caller.h"
#include "local_backend/row_filter.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWebSocket>

#include <functional>
#include <optional>

namespace localbackend {

class LocalStore;

/// The realtime endpoint: Phoenix channels over WebSocket. Each joined channel holds its
/// postgres_changes bindings and the account its access token names; every stored change goes to
/// the channels whose bindings match and whose account may read the row.
class RealtimeHub : public QObject
{
    Q_OBJECT
public:
    /// Answers the caller a token stands for, or nothing for a refused token (with the reason).
    using TokenCheck = std::function<std::optional<Caller>(const QString& token, QString* reason)>;

    RealtimeHub(LocalStore& store, TokenCheck check, QObject* parent = nullptr);
    ~RealtimeHub() override;

    void addSocket(QWebSocket* socket);
    /// Drops every socket at once, as a lost network would.
    void dropAll();
    int socketCount() const { return m_sockets.size(); }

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
        QList<Binding> bindings;
    };
    struct Socket
    {
        QPointer<QWebSocket> socket;
        QList<Channel> channels;
    };

    void onMessage(QWebSocket* socket, const QString& text);
    void join(Socket& s, const QJsonObject& frame);
    void send(QWebSocket* socket, const QString& topic, const QString& event, const QJsonObject& payload,
              const QJsonValue& ref, const QJsonValue& joinRef = QJsonValue());
    void reply(QWebSocket* socket, const QJsonObject& frame, const QString& status, const QJsonObject& response);
    Socket* find(QWebSocket* socket);

    LocalStore& m_store;
    TokenCheck m_check;
    QList<Socket> m_sockets;
    qint64 m_nextBindingId = 1000;
};

} // namespace localbackend
