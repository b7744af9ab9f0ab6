#pragma once

// The realtime link of the shared client: one WebSocket speaking the Phoenix channel protocol,
// opened when the first channel subscribes and closed when the last one leaves.

#include "backend/supabase_client.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QTimer;
class QWebSocket;

namespace backend {

/// Timings of the link; tests shorten them.
struct CORVANTA_CORE_EXPORT RealtimeSettings
{
    int heartbeatIntervalMs = 25000;
    /// A join not answered within this time reports TimedOut and is tried again.
    int joinTimeoutMs = 10000;
    /// Waits before each reconnect attempt; the last one repeats.
    QList<int> reconnectDelaysMs { 1000, 2000, 5000, 10000 };
};

class CORVANTA_CORE_EXPORT RealtimeClient : public QObject
{
    Q_OBJECT
public:
    explicit RealtimeClient(SupabaseClient* client);
    ~RealtimeClient() override;

    void setSettings(const RealtimeSettings& settings);
    RealtimeSettings settings() const { return m_settings; }

    RealtimeChannel* createChannel(const QString& name);
    /// Leaves the channel and deletes it.
    void removeChannel(RealtimeChannel* channel);
    QList<RealtimeChannel*> channels() const;

    bool isConnected() const;
    /// <project>/realtime/v1/websocket?apikey=KEY&vsn=1.0.0, ws or wss after the project's scheme.
    QUrl socketUrl() const;

public slots:
    /// Hands a new access token to every joined channel (after sign-in, refresh or sign-out).
    void setAccessToken(const QString& token);

signals:
    void connected();
    void disconnected();

private:
    friend class RealtimeChannel;

    void join(RealtimeChannel* channel);
    void leave(RealtimeChannel* channel);
    QCoro::Task<> sendJoin(QPointer<RealtimeChannel> channel);

    void ensureSocket();
    void closeSocketIfIdle();
    void onSocketConnected();
    void dropSocket(QWebSocket* socket, const QString& reason);
    void scheduleReconnect();
    void onHeartbeatTick();
    void onJoinTimeout(RealtimeChannel* channel);
    void onMessage(const QString& text);
    void handleReply(const QJsonObject& frame);
    void handleChange(RealtimeChannel* channel, const QJsonObject& payload);
    void handleChannelFault(RealtimeChannel* channel, const QString& reason);
    void report(RealtimeChannel* channel, SubscribeStatus status, const QString& error);
    bool anyWanted() const;

    QString nextRef();
    void sendFrame(const QString& topic, const QString& event, const QJsonObject& payload, const QString& ref,
                   const QString& joinRef = {});

    SupabaseClient* m_client;
    RealtimeSettings m_settings;
    QList<QPointer<RealtimeChannel>> m_channels;
    QWebSocket* m_socket = nullptr;
    bool m_socketOpen = false;
    QTimer* m_heartbeatTimer;
    QTimer* m_reconnectTimer;
    QTimer* m_connectTimer;
    int m_reconnectAttempt = 0;
    quint64 m_refCounter = 0;
    QString m_pendingHeartbeatRef;
    QHash<QString, QPointer<RealtimeChannel>> m_pendingJoins; // ref -> channel
};

} // namespace backend
