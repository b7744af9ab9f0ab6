/*
 * Keeps one WebSocket to the realtime endpoint for all channels and speaks Phoenix frames over it,
 * each a JSON object with topic, event, payload, ref and join_ref. The socket exists only while
 * some channel is wanted: ensureSocket opens it, onSocketConnected joins every wanted channel, and
 * closeSocketIfIdle shuts it once none is. sendJoin files each join's ref in m_pendingJoins so
 * handleReply can match the server's phx_reply and store the ids that handleChange later uses to
 * route postgres_changes events to listeners. A lost socket or a heartbeat left unanswered until
 * the next tick resets every channel to unjoined, reports ChannelError and schedules a reconnect
 * after a growing delay. Channels are held through QPointer because status callbacks and listeners
 * may remove them.
 */
#include "backend/realtime_client.h"

#include "backend/value_text.h"
#include "core/log_categories.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

namespace backend {

namespace {

QString eventName(ChangeEvent e)
{
    switch (e) {
    case ChangeEvent::All:
        return QStringLiteral("*");
    case ChangeEvent::Insert:
        return QStringLiteral("INSERT");
    case ChangeEvent::Update:
        return QStringLiteral("UPDATE");
    case ChangeEvent::Delete:
        return QStringLiteral("DELETE");
    }
    // Reached only for a value outside the enum's cases; it falls back to all events.
    return QStringLiteral("*");
}

bool eventMatches(ChangeEvent e, const QString& type)
{
    // `type` is the server's change type text such as "UPDATE"; an All binding matches every type.
    return e == ChangeEvent::All || eventName(e) == type;
}

} // namespace

RealtimeClient::RealtimeClient(SupabaseClient* client)
    : QObject(client)
    , m_client(client)
    , m_heartbeatTimer(new QTimer(this))
    , m_reconnectTimer(new QTimer(this))
    , m_connectTimer(new QTimer(this))
{
    // Reconnect and connect timers fire once per start; the heartbeat timer repeats.
    m_reconnectTimer->setSingleShot(true);
    m_connectTimer->setSingleShot(true);
    connect(m_heartbeatTimer, &QTimer::timeout, this, &RealtimeClient::onHeartbeatTick);
    connect(m_reconnectTimer, &QTimer::timeout, this, &RealtimeClient::ensureSocket);
    connect(m_connectTimer, &QTimer::timeout, this, [this] {
        // The socket has not reported connected within the time set in ensureSocket; an open
        // socket ignores this timer.
        if (m_socket && !m_socketOpen)
            dropSocket(m_socket, QStringLiteral("Connection timed out"));
    });
}

RealtimeClient::~RealtimeClient()
{
    if (m_socket) {
        // Signals are cut before abort so the abort's own disconnected signal cannot call
        // dropSocket on a client being destroyed.
        m_socket->disconnect(this);
        m_socket->abort();
        delete m_socket;
    }
}

void RealtimeClient::setSettings(const RealtimeSettings& settings)
{
    m_settings = settings;
    // An empty delay list becomes one second, since scheduleReconnect and handleChannelFault read
    // it by index.
    if (m_settings.reconnectDelaysMs.isEmpty())
        m_settings.reconnectDelaysMs = { 1000 };
    // A running heartbeat restarts at the new interval; a stopped one takes it up when the socket
    // next opens.
    if (m_heartbeatTimer->isActive())
        m_heartbeatTimer->start(m_settings.heartbeatIntervalMs);
}

RealtimeChannel* RealtimeClient::createChannel(const QString& name)
{
    auto* channel = new RealtimeChannel(this, name);
    // The channel's join timer is wired here, where the pending join table lives.
    connect(channel->m_joinTimer, &QTimer::timeout, this, [this, channel] { onJoinTimeout(channel); });
    m_channels.append(channel);
    return channel;
}

void RealtimeClient::removeChannel(RealtimeChannel* channel)
{
    // A null or unknown channel is ignored, so removing a channel twice does nothing the second
    // time.
    if (!channel || !m_channels.contains(channel))
        return;
    // Leaving first sends phx_leave and reports Closed while the channel still exists.
    if (channel->m_wanted || channel->m_joined || channel->m_joining)
        channel->unsubscribe();
    m_channels.removeAll(channel);
    // Any join reply still on its way to this channel is no longer routed to it.
    for (auto it = m_pendingJoins.begin(); it != m_pendingJoins.end();) {
        if (it.value() == channel)
            it = m_pendingJoins.erase(it);
        else
            ++it;
    }
    // Deleted later, because removal can be asked from this channel's own listener or status
    // callback.
    channel->deleteLater();
    closeSocketIfIdle();
}

QList<RealtimeChannel*> RealtimeClient::channels() const
{
    QList<RealtimeChannel*> list;
    // Channels deleted elsewhere leave null entries, which are skipped.
    for (const auto& c : m_channels)
        if (c)
            list << c.data();
    return list;
}

bool RealtimeClient::isConnected() const
{
    return m_socket && m_socketOpen;
}

QUrl RealtimeClient::socketUrl() const
{
    QUrl url(m_client->url() + QStringLiteral("/realtime/v1/websocket"));
    // https becomes wss; every other scheme, http included, becomes ws.
    url.setScheme(url.scheme() == QStringLiteral("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("apikey"), QString::fromLatin1(QUrl::toPercentEncoding(m_client->anonKey())));
    q.addQueryItem(QStringLiteral("vsn"), QStringLiteral("1.0.0"));
    url.setQuery(q);
    return url;
}

QString RealtimeClient::nextRef()
{
    // Refs are counter values as text starting at "1", shared by joins, leaves, heartbeats and
    // token frames and never reset, so every frame of the client's life has its own ref.
    return QString::number(++m_refCounter);
}

void RealtimeClient::sendFrame(const QString& topic, const QString& event, const QJsonObject& payload,
                               const QString& ref, const QString& joinRef)
{
    // A frame while the socket is not open is dropped, not queued.
    if (!isConnected())
        return;
    QJsonObject frame { { "topic", topic }, { "event", event }, { "payload", payload }, { "ref", ref } };
    // Frames without a join ref, such as heartbeats, send null.
    frame["join_ref"] = joinRef.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(joinRef);
    m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

bool RealtimeClient::anyWanted() const
{
    // A channel counts from subscribe until unsubscribe, whether or not it is joined.
    for (const auto& c : m_channels)
        if (c && c->m_wanted)
            return true;
    return false;
}

void RealtimeClient::report(RealtimeChannel* channel, SubscribeStatus status, const QString& error)
{
    // The callback may remove the channel, so the signal is emitted only if it still exists.
    QPointer<RealtimeChannel> guard(channel);
    if (channel->m_statusCallback)
        channel->m_statusCallback(status, error);
    if (guard)
        emit guard->statusChanged(status, error);
}

// ---- channel membership -----------------------------------------------------------------------------

void RealtimeClient::join(RealtimeChannel* channel)
{
    // A join already done or in flight is not sent again.
    if (channel->m_joined || channel->m_joining)
        return;
    if (!isConnected()) {
        ensureSocket(); // joins every wanted channel once open
        return;
    }
    sendJoin(channel);
}

QCoro::Task<> RealtimeClient::sendJoin(QPointer<RealtimeChannel> channel)
{
    // Both client and channel may be gone when the token await resumes; the guards tell.
    QPointer<RealtimeClient> self(this);
    channel->m_joining = true;
    QString token;
    try {
        token = co_await m_client->auth().accessToken();
    } catch (const BackendError&) {
        // A dead session joins as the anonymous key; an unreachable server fails the join by itself.
        if (self && channel)
            if (const auto s = m_client->auth().currentSession())
                token = s->accessToken;
    }
    if (!self || !channel)
        co_return;
    // Unsubscribed or disconnected while the token was fetched: the join is dropped, and
    // onSocketConnected joins again once a socket is open.
    if (!channel->m_wanted || !isConnected()) {
        channel->m_joining = false;
        co_return;
    }
    // No session token at all joins with the anon key.
    if (token.isEmpty())
        token = m_client->anonKey();

    QJsonArray changes;
    // Bindings go out in m_bindings order, which handleReply relies on to pair them with the
    // server's ids.
    for (const auto& b : channel->m_bindings) {
        QJsonObject c { { "event", eventName(b.event) }, { "schema", b.schema }, { "table", b.table } };
        if (!b.filter.isEmpty())
            c["filter"] = b.filter;
        changes.append(c);
    }
    const QJsonObject config { { "broadcast", QJsonObject { { "ack", false }, { "self", false } } },
                               { "presence", QJsonObject { { "key", "" } } },
                               { "private", false },
                               { "postgres_changes", changes } };
    // The join's ref is also its join_ref, which every later frame of this channel carries (a join
    // sent as ref "7" leaves with join_ref "7").
    const QString ref = nextRef();
    channel->m_joinRef = ref;
    m_pendingJoins.insert(ref, channel);
    // Started before sending so an unanswered join ends in onJoinTimeout.
    channel->m_joinTimer->start(m_settings.joinTimeoutMs);
    sendFrame(channel->topic(), QStringLiteral("phx_join"),
              QJsonObject { { "config", config }, { "access_token", token } }, ref, ref);
}

void RealtimeClient::leave(RealtimeChannel* channel)
{
    // Closed is reported only for a channel that was joined or joining; a channel never joined
    // leaves silently.
    const bool wasActive = channel->m_joined || channel->m_joining;
    channel->m_joinTimer->stop();
    // The server hears phx_leave only if it knew the channel; sendFrame drops it when the socket
    // is closed.
    if (channel->m_joined || channel->m_joining)
        sendFrame(channel->topic(), QStringLiteral("phx_leave"), {}, nextRef(), channel->m_joinRef);
    channel->m_joined = false;
    channel->m_joining = false;
    // Server ids belong to one join and are cleared so they never route events of a later one.
    for (auto& b : channel->m_bindings)
        b.serverId = -1;
    if (wasActive)
        report(channel, SubscribeStatus::Closed, {});
    closeSocketIfIdle();
}

void RealtimeClient::onJoinTimeout(RealtimeChannel* channel)
{
    // A reply or fault that came first already cleared m_joining, so a late timer does nothing.
    if (!channel->m_joining)
        return;
    channel->m_joining = false;
    m_pendingJoins.remove(channel->m_joinRef);
    QPointer<RealtimeChannel> guard(channel);
    report(channel, SubscribeStatus::TimedOut, QStringLiteral("Join timed out"));
    // The join is tried again at once while wanted and connected; each try waits another
    // joinTimeoutMs.
    if (guard && guard->m_wanted && isConnected())
        sendJoin(guard);
}

void RealtimeClient::setAccessToken(const QString& token)
{
    // An empty token, as after sign-out, is replaced by the anon key.
    const QString t = token.isEmpty() ? m_client->anonKey() : token;
    // Only joined channels get the frame; a channel still joining fetched its token when its join
    // began.
    for (const auto& c : m_channels)
        if (c && c->m_joined)
            sendFrame(c->topic(), QStringLiteral("access_token"), QJsonObject { { "access_token", t } }, nextRef(),
                      c->m_joinRef);
}

// ---- the socket ---------------------------------------------------------------------------------------

void RealtimeClient::ensureSocket()
{
    // At most one socket exists, and none while no channel is wanted.
    if (m_socket || !anyWanted())
        return;
    // Opening now cancels any reconnect still waiting.
    m_reconnectTimer->stop();
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socketOpen = false;
    // Each lambda keeps its own socket so dropSocket can tell a replaced socket's late signal from
    // the current one.
    QWebSocket* socket = m_socket;
    connect(socket, &QWebSocket::connected, this, &RealtimeClient::onSocketConnected);
    connect(socket, &QWebSocket::textMessageReceived, this, &RealtimeClient::onMessage);
    connect(socket, &QWebSocket::disconnected, this,
            [this, socket] { dropSocket(socket, QStringLiteral("Connection lost")); });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this, socket](QAbstractSocket::SocketError) { dropSocket(socket, socket->errorString()); });
    // The connect time-out is the join time-out, but never under one second.
    m_connectTimer->start(qMax(m_settings.joinTimeoutMs, 1000));
    socket->open(socketUrl());
}

void RealtimeClient::onSocketConnected()
{
    m_socketOpen = true;
    m_connectTimer->stop();
    // A successful open restarts the reconnect delays at their first entry.
    m_reconnectAttempt = 0;
    m_pendingHeartbeatRef.clear();
    m_heartbeatTimer->start(m_settings.heartbeatIntervalMs);
    qCDebug(lcRealtime) << "connected";
    emit connected();
    // Only wanted channels that are neither joined nor joining are sent a join.
    for (const auto& c : QList<QPointer<RealtimeChannel>>(m_channels))
        if (c && c->m_wanted && !c->m_joined && !c->m_joining)
            sendJoin(c);
}

void RealtimeClient::dropSocket(QWebSocket* socket, const QString& reason)
{
    if (!socket || socket != m_socket)
        return; // an old socket's late signal
    // `disconnected` is emitted only for a socket that had opened and so had emitted `connected`.
    const bool wasOpen = m_socketOpen;
    m_socket = nullptr;
    m_socketOpen = false;
    // Cut before abort so abort's signals cannot re-enter; deleteLater because this may run inside
    // that socket's own signal.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    m_heartbeatTimer->stop();
    m_connectTimer->stop();
    m_pendingHeartbeatRef.clear();
    // Join refs from the old socket cannot be answered any more.
    m_pendingJoins.clear();
    qCDebug(lcRealtime) << "disconnected:" << reason;

    // Iterates a copy, since report runs callbacks that may remove channels.
    const QList<QPointer<RealtimeChannel>> channels = m_channels;
    for (const auto& c : channels) {
        if (!c)
            continue;
        const bool wasActive = c->m_joined || c->m_joining;
        c->m_joined = false;
        c->m_joining = false;
        c->m_joinTimer->stop();
        // Channels that had unsubscribed or were not active get no report.
        if (wasActive && c->m_wanted)
            report(c, SubscribeStatus::ChannelError, reason);
    }
    if (wasOpen)
        emit disconnected();
    scheduleReconnect();
}

void RealtimeClient::scheduleReconnect()
{
    // An existing socket or a waiting timer returns early, so repeated drops do not stack
    // reconnects.
    if (!anyWanted() || m_socket || m_reconnectTimer->isActive())
        return;
    const auto& delays = m_settings.reconnectDelaysMs;
    // With delays {1000, 2000, 5000, 10000}, attempts 0 to 3 wait 1, 2, 5 and 10 seconds, and
    // every later attempt waits 10 seconds until a connect resets the count.
    const int delay = delays.at(qMin(m_reconnectAttempt, int(delays.size()) - 1));
    ++m_reconnectAttempt;
    m_reconnectTimer->start(delay);
}

void RealtimeClient::closeSocketIfIdle()
{
    // Any wanted channel keeps the socket.
    if (anyWanted())
        return;
    m_reconnectTimer->stop();
    m_reconnectAttempt = 0;
    if (!m_socket)
        return;
    QWebSocket* socket = m_socket;
    m_socket = nullptr;
    m_socketOpen = false;
    // Unlike dropSocket, the socket is closed gracefully and no channel status is reported, and
    // `disconnected` is emitted even for a socket that never opened.
    socket->disconnect(this);
    m_heartbeatTimer->stop();
    m_connectTimer->stop();
    m_pendingHeartbeatRef.clear();
    m_pendingJoins.clear();
    socket->close();
    socket->deleteLater();
    emit disconnected();
}

void RealtimeClient::onHeartbeatTick()
{
    if (!isConnected())
        return;
    // The previous heartbeat is still unanswered: the link is dead even if TCP has not noticed.
    if (!m_pendingHeartbeatRef.isEmpty()) {
        // With a 25 second interval, a heartbeat sent at one tick and still unanswered at the next
        // drops the link.
        dropSocket(m_socket, QStringLiteral("Heartbeat timed out"));
        return;
    }
    m_pendingHeartbeatRef = nextRef();
    sendFrame(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), {}, m_pendingHeartbeatRef);
}

// ---- incoming frames ------------------------------------------------------------------------------------

void RealtimeClient::onMessage(const QString& text)
{
    // Text that is not a JSON object gives an empty frame whose empty topic and event match
    // nothing.
    const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString topic = frame.value("topic").toString();
    const QString event = frame.value("event").toString();
    // Replies are routed by ref, not by topic.
    if (event == QStringLiteral("phx_reply")) {
        handleReply(frame);
        return;
    }
    const QList<QPointer<RealtimeChannel>> channels = m_channels;
    for (const auto& c : channels) {
        if (!c || c->topic() != topic)
            continue;
        if (event == QStringLiteral("postgres_changes")) {
            // Changes reaching a channel that is still joining are ignored.
            if (c->m_joined)
                handleChange(c, frame.value("payload").toObject());
        } else if (event == QStringLiteral("phx_error") || event == QStringLiteral("phx_close")) {
            if (c->m_joined || c->m_joining)
                handleChannelFault(c,
                                   event == QStringLiteral("phx_error") ? QStringLiteral("Channel error")
                                                                        : QStringLiteral("Channel closed"));
        } else if (event == QStringLiteral("system")) {
            const QJsonObject p = frame.value("payload").toObject();
            // A system error is reported for a joined channel without changing its state.
            if (p.value("status").toString() == QStringLiteral("error") && c->m_joined)
                report(c, SubscribeStatus::ChannelError, p.value("message").toString());
        }
    }
}

void RealtimeClient::handleReply(const QJsonObject& frame)
{
    const QString ref = ValueText::of(frame.value("ref"));
    if (!m_pendingHeartbeatRef.isEmpty() && ref == m_pendingHeartbeatRef) {
        m_pendingHeartbeatRef.clear();
        return;
    }
    // take removes the entry, so a repeated reply finds nothing.
    const QPointer<RealtimeChannel> channel = m_pendingJoins.take(ref);
    // A channel joined again since has a newer ref, so a reply to its older join is ignored.
    if (!channel || channel->m_joinRef != ref)
        return;
    channel->m_joinTimer->stop();
    channel->m_joining = false;
    const QJsonObject payload = frame.value("payload").toObject();
    const QJsonObject response = payload.value("response").toObject();
    // A refused join leaves the channel unjoined and is not retried here.
    if (payload.value("status").toString() != QStringLiteral("ok")) {
        QString reason = response.value("reason").toString();
        if (reason.isEmpty())
            reason = QStringLiteral("Join refused");
        report(channel, SubscribeStatus::ChannelError, reason);
        return;
    }
    if (!channel->m_wanted) {
        // Unsubscribed while the join was on its way.
        sendFrame(channel->topic(), QStringLiteral("phx_leave"), {}, nextRef(), ref);
        return;
    }
    // The server answers our bindings in the order we sent them; its ids route the change events.
    const QJsonArray bound = response.value("postgres_changes").toArray();
    // With three bindings and two ids answered, the third binding gets -1 and is matched by table
    // and schema in handleChange.
    for (qsizetype i = 0; i < channel->m_bindings.size(); ++i)
        channel->m_bindings[i].serverId = i < bound.size() ? bound.at(i).toObject().value("id").toInteger(-1) : -1;
    channel->m_joined = true;
    report(channel, SubscribeStatus::Subscribed, {});
}

void RealtimeClient::handleChange(RealtimeChannel* channel, const QJsonObject& payload)
{
    const QJsonObject data = payload.value("data").toObject();
    RealtimeChange change;
    change.table = data.value("table").toString();
    change.type = data.value("type").toString();
    change.record = data.value("record").toObject();
    change.oldRecord = data.value("old_record").toObject();
    change.commitTimestamp = data.value("commit_timestamp").toString();
    const QString schema = data.value("schema").toString();

    QList<qint64> ids;
    const bool hasIds = payload.value("ids").isArray();
    for (const auto& v : payload.value("ids").toArray())
        ids << v.toInteger(-1);

    QList<RealtimeChannel::Listener> targets;
    for (const auto& b : channel->m_bindings) {
        if (!eventMatches(b.event, change.type))
            continue;
        // A binding with a server id is matched against the event's ids when the event carries
        // them; otherwise by table, and by schema unless the event names none.
        const bool matched = hasIds && b.serverId >= 0
            ? ids.contains(b.serverId)
            : b.table == change.table && (schema.isEmpty() || b.schema == schema);
        if (matched && b.listener)
            targets << b.listener;
    }
    // Listeners may remove the channel; they were copied out first.
    for (const auto& listener : targets)
        listener(change);
}

void RealtimeClient::handleChannelFault(RealtimeChannel* channel, const QString& reason)
{
    channel->m_joined = false;
    channel->m_joining = false;
    channel->m_joinTimer->stop();
    // A reply to the faulted join arriving later is dropped.
    m_pendingJoins.remove(channel->m_joinRef);
    QPointer<RealtimeChannel> guard(channel);
    report(channel, SubscribeStatus::ChannelError, reason);
    if (guard && guard->m_wanted && isConnected()) {
        // The rejoin waits the first reconnect delay and checks the channel's state again when it
        // fires, since anything may change meanwhile.
        QTimer::singleShot(m_settings.reconnectDelaysMs.first(), this, [this, guard] {
            if (guard && guard->m_wanted && !guard->m_joined && !guard->m_joining && isConnected())
                sendJoin(guard);
        });
    }
}

} // namespace backend
