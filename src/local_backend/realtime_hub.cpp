/*
 * Serves subscription websockets. Each socket keeps its joined channels, and each channel holds a
 * checked caller, an optional token expiry and a list of change bindings. onMessage parses object
 * or array frames and dispatches them to heartbeat, join, leave or token refresh; join validates
 * the token, the limits and every binding before it stores a channel. publish walks every channel,
 * checks read permission for the row and sends each channel one message naming its matching
 * binding ids. A timer sweep closes idle sockets and expired channels, and send drops a socket
 * whose unsent backlog passes the limit.
 */
#include "local_backend/realtime_hub.h"

#include "local_backend/local_backend.h"
#include "local_backend/local_store.h"
#include "local_backend/value_compare.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

namespace localbackend {

namespace {

const char* const kArrayFrames = "corvanta_vsn2";
const char* const kDropped = "corvanta_dropped";

qint64 hubNowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Returns what follows the first colon, so "realtime:room" gives "room". A topic without a colon
// comes back whole, since indexOf gives -1 and mid(0) takes everything.
QString channelName(const QString& topic)
{
    return topic.mid(topic.indexOf(QLatin1Char(':')) + 1);
}

} // namespace

RealtimeHub::RealtimeHub(LocalStore& store, TokenCheck check, const ServerLimits& limits, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_check(std::move(check))
    , m_limits(limits)
{
    // The interval is a quarter of the idle timeout, kept between 100 and 1000 ms. A 30000 ms
    // timeout sweeps every 1000 ms, and a 200 ms timeout every 100 ms.
    m_sweep.setInterval(qBound(100, m_limits.idleTimeoutMs / 4, 1000));
    connect(&m_sweep, &QTimer::timeout, this, &RealtimeHub::sweep);
}

RealtimeHub::~RealtimeHub()
{
    dropAll();
}

void RealtimeHub::addSocket(QWebSocket* socket)
{
    // The hub becomes the socket's parent, so sockets it still holds are deleted with it.
    socket->setParent(this);
    const QString vsn = QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("vsn"));
    // Frame form is chosen per socket from the vsn query parameter: a value beginning with "2."
    // selects array frames in send, and anything else selects object frames.
    socket->setProperty(kArrayFrames, vsn.startsWith(QLatin1String("2.")));
    // The idle clock starts at connection time. The sweep timer runs only while sockets exist, and
    // the first socket starts it.
    m_sockets.append(Socket { socket, {}, hubNowMs() });
    if (!m_sweep.isActive())
        m_sweep.start();
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString& text) { onMessage(socket, text); });
    // A disconnected socket leaves the list together with all its channels, and is deleted once
    // control returns to the event loop.
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        for (qsizetype i = 0; i < m_sockets.size(); ++i) {
            if (m_sockets[i].socket == socket) {
                m_sockets.removeAt(i);
                break;
            }
        }
        socket->deleteLater();
    });
}

void RealtimeHub::dropAll()
{
    // The list is emptied before any abort, so a disconnected handler raised during the abort
    // finds nothing to remove while the copy is being walked.
    const QList<Socket> sockets = m_sockets;
    m_sockets.clear();
    for (const Socket& s : sockets) {
        if (s.socket) {
            s.socket->abort();
            s.socket->deleteLater();
        }
    }
}

// The returned pointer points into m_sockets and stays valid only until that list next changes.
RealtimeHub::Socket* RealtimeHub::find(QWebSocket* socket)
{
    for (Socket& s : m_sockets) {
        if (s.socket == socket)
            return &s;
    }
    return nullptr;
}

void RealtimeHub::closeChannel(QWebSocket* socket, const Channel& channel, const QString& message)
{
    // Closing sends an error system message with the reason, then phx_close, both carrying the
    // channel's join reference. Callers remove the channel from its socket themselves.
    send(socket, channel.topic, QStringLiteral("system"),
         { { QStringLiteral("status"), QStringLiteral("error") },
           { QStringLiteral("extension"), QStringLiteral("system") },
           { QStringLiteral("message"), message },
           { QStringLiteral("channel"), channelName(channel.topic) } },
         QJsonValue(), channel.joinRef);
    send(socket, channel.topic, QStringLiteral("phx_close"), {}, channel.joinRef, channel.joinRef);
}

void RealtimeHub::closeSession(const QString& sessionId)
{
    // An empty id would match every channel without a session, so nothing is closed for it.
    if (sessionId.isEmpty())
        return;
    for (Socket& s : m_sockets) {
        for (qsizetype i = 0; i < s.channels.size();) {
            if (s.channels[i].caller.sessionId != sessionId) {
                ++i;
                continue;
            }
            // takeAt shifts the next channel into index i, so i is not advanced after a removal.
            const Channel channel = s.channels.takeAt(i);
            if (s.socket)
                closeChannel(s.socket, channel, QStringLiteral("Token has been revoked"));
        }
    }
}

void RealtimeHub::sweep()
{
    const qint64 now = hubNowMs();
    const qint64 nowSecs = now / 1000;
    // Idle sockets are gathered here and closed after the loop, so the disconnected handler cannot
    // change m_sockets while it is being walked.
    QList<QPointer<QWebSocket>> silent;
    for (Socket& s : m_sockets) {
        if (!s.socket)
            continue;
        // A socket idle for the whole timeout skips the expiry check, because its channels go away
        // with it.
        if (now - s.lastSeenMs >= m_limits.idleTimeoutMs) {
            silent.append(s.socket);
            continue;
        }
        for (qsizetype i = 0; i < s.channels.size();) {
            const qint64 exp = s.channels[i].expiresAt;
            // An expiry of zero or less means the token carried none. Otherwise the channel closes
            // once the current second reaches the expiry: an expiry of 990 at second 1000 reports
            // "expired 10 seconds ago".
            if (exp <= 0 || exp > nowSecs) {
                ++i;
                continue;
            }
            const Channel channel = s.channels.takeAt(i);
            closeChannel(s.socket, channel, QStringLiteral("Token has expired %1 seconds ago").arg(nowSecs - exp));
        }
    }
    // A client that sends not even heartbeats is gone.
    for (const auto& socket : silent) {
        if (socket)
            socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("idle"));
    }
    // The timer stops with the last socket, and addSocket starts it again.
    if (m_sockets.isEmpty())
        m_sweep.stop();
}

void RealtimeHub::send(QWebSocket* socket, const QString& topic, const QString& event, const QJsonObject& payload,
                       const QJsonValue& ref, const QJsonValue& joinRef)
{
    // Once a socket is marked dropped, every later send does nothing until the queued abort takes
    // effect.
    if (socket->property(kDropped).toBool())
        return;
    QJsonDocument doc;
    if (socket->property(kArrayFrames).toBool()) {
        // Array frames are [join_ref, ref, topic, event, payload], with any missing reference
        // written as null.
        const auto orNull = [](const QJsonValue& v) { return v.isUndefined() ? QJsonValue() : v; };
        doc = QJsonDocument(QJsonArray { orNull(joinRef), orNull(ref), topic, event, payload });
    } else {
        QJsonObject frame { { QStringLiteral("topic"), topic },
                            { QStringLiteral("event"), event },
                            { QStringLiteral("payload"), payload },
                            { QStringLiteral("ref"), ref } };
        // Object frames carry the join reference on replies only; pushes name just their topic.
        const bool isReply = !ref.isNull() && !ref.isUndefined();
        if (isReply && !joinRef.isNull() && !joinRef.isUndefined())
            frame.insert(QStringLiteral("join_ref"), joinRef);
        doc = QJsonDocument(frame);
    }
    socket->sendTextMessage(QString::fromUtf8(doc.toJson(QJsonDocument::Compact)));
    // The backlog is checked after the message is queued, so the message that crosses the limit is
    // still handed to the socket before it is marked.
    if (socket->bytesToWrite() > m_limits.maxWebSocketBacklogBytes) {
        // A client that does not read what it is sent would have the server hold all of it. It is dropped as a lost
        // network would drop it (clients rejoin and reload after a drop); the abort waits for the event loop, since
        // callers may be walking the socket list.
        socket->setProperty(kDropped, true);
        QMetaObject::invokeMethod(socket, &QWebSocket::abort, Qt::QueuedConnection);
    }
}

void RealtimeHub::reply(QWebSocket* socket, const QJsonObject& frame, const QString& status,
                        const QJsonObject& response)
{
    // Replies echo the topic, ref and join_ref of the frame they answer, so the client can pair
    // each reply with its request.
    send(socket, frame.value(QStringLiteral("topic")).toString(), QStringLiteral("phx_reply"),
         QJsonObject { { QStringLiteral("status"), status }, { QStringLiteral("response"), response } },
         frame.value(QStringLiteral("ref")), frame.value(QStringLiteral("join_ref")));
}

void RealtimeHub::onMessage(QWebSocket* socket, const QString& text)
{
    Socket* s = find(socket);
    if (!s)
        return;
    // Any frame counts as activity for the idle sweep, even one that is not valid JSON.
    s->lastSeenMs = hubNowMs();
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    QJsonObject frame = doc.object();
    // Array frames are rewritten into the object shape so that the rest of the code reads a single
    // form. Invalid JSON gives an empty frame, which ends in the "unmatched topic" reply.
    if (doc.isArray()) {
        const QJsonArray a = doc.array();
        frame = { { QStringLiteral("join_ref"), a.at(0) },
                  { QStringLiteral("ref"), a.at(1) },
                  { QStringLiteral("topic"), a.at(2) },
                  { QStringLiteral("event"), a.at(3) },
                  { QStringLiteral("payload"), a.at(4) } };
    }
    const QString topic = frame.value(QStringLiteral("topic")).toString();
    const QString event = frame.value(QStringLiteral("event")).toString();
    const QJsonObject payload = frame.value(QStringLiteral("payload")).toObject();
    if (topic == QLatin1String("phoenix") && event == QLatin1String("heartbeat")) {
        reply(socket, frame, QStringLiteral("ok"), {});
        return;
    }
    if (event == QLatin1String("phx_join")) {
        join(*s, frame);
        return;
    }
    // join keeps at most one channel per topic, so at most one index can match here.
    qsizetype index = -1;
    for (qsizetype i = 0; i < s->channels.size(); ++i) {
        if (s->channels[i].topic == topic)
            index = i;
    }
    if (index < 0) {
        reply(socket, frame, QStringLiteral("error"),
              { { QStringLiteral("reason"), QStringLiteral("unmatched topic") } });
        return;
    }
    Channel& channel = s->channels[index];
    if (event == QLatin1String("phx_leave")) {
        // The join reference is copied first because channel refers into the list that removeAt
        // changes.
        const QString joinRef = channel.joinRef;
        s->channels.removeAt(index);
        reply(socket, frame, QStringLiteral("ok"), {});
        send(socket, topic, QStringLiteral("phx_close"), {}, joinRef, joinRef);
        return;
    }
    // A token refresh sends no answer on success; it replaces this channel's caller and expiry
    // only. A rejected token closes just this channel, with the checker's reason.
    if (event == QLatin1String("access_token")) {
        QString reason;
        qint64 expiresAt = 0;
        const auto caller = m_check(payload.value(QStringLiteral("access_token")).toString(), &reason, &expiresAt);
        if (!caller) {
            const Channel closed = s->channels.takeAt(index);
            closeChannel(socket, closed, reason);
            return;
        }
        channel.caller = *caller;
        channel.expiresAt = expiresAt;
        return;
    }
    // Broadcast and presence are not served; they need no answer.
}

void RealtimeHub::join(Socket& s, const QJsonObject& frame)
{
    QWebSocket* socket = s.socket;
    const QString topic = frame.value(QStringLiteral("topic")).toString();
    const QJsonObject payload = frame.value(QStringLiteral("payload")).toObject();
    const QJsonObject config = payload.value(QStringLiteral("config")).toObject();
    // fail answers the join frame with an error. Every failure returns before the channel is
    // stored, so an earlier channel of the same topic stays as it was.
    const auto fail = [&](const QString& reason) {
        reply(socket, frame, QStringLiteral("error"), { { QStringLiteral("reason"), reason } });
    };
    if (!topic.startsWith(QLatin1String("realtime:"))) {
        fail(QStringLiteral("Invalid topic"));
        return;
    }
    QString reason;
    qint64 expiresAt = 0;
    const QString token = payload.value(QStringLiteral("access_token")).toString();
    const auto caller = m_check(token, &reason, &expiresAt);
    if (!caller) {
        fail(reason);
        return;
    }
    const QJsonArray wanted = config.value(QStringLiteral("postgres_changes")).toArray();
    if (wanted.size() > m_limits.maxBindingsPerJoin) {
        fail(QStringLiteral("Too many bindings: at most %1 per channel").arg(m_limits.maxBindingsPerJoin));
        return;
    }
    bool rejoin = false;
    // The join reference is the frame's join_ref, or its ref when join_ref is missing or not a
    // string.
    const QString joinRef
        = frame.value(QStringLiteral("join_ref")).toString(frame.value(QStringLiteral("ref")).toString());
    // Counts the text the socket would hold after this join: the new topic, join reference and
    // filters, plus the held text of every other channel. A channel of the same topic is left out,
    // since it is about to be replaced. For example, topic "realtime:a" (10) with join reference
    // "1" (1) and filter "id=eq.5" (7) adds 18.
    qsizetype heldChars = topic.size() + joinRef.size();
    for (const QJsonValue& v : wanted)
        heldChars += v.toObject().value(QStringLiteral("filter")).toString().size();
    for (const Channel& c : s.channels) {
        rejoin = rejoin || c.topic == topic;
        if (c.topic != topic)
            heldChars += heldText(c);
    }
    // A rejoin replaces an existing channel, so the channel count limit applies only to a new
    // topic.
    if (!rejoin && s.channels.size() >= m_limits.maxChannelsPerSocket) {
        fail(QStringLiteral("Too many channels: at most %1 per connection").arg(m_limits.maxChannelsPerSocket));
        return;
    }
    if (heldChars > m_limits.maxChannelTextPerSocket) {
        fail(QStringLiteral("Too long topics and filters: at most %1 characters per connection")
                 .arg(m_limits.maxChannelTextPerSocket));
        return;
    }
    Channel channel;
    channel.topic = topic;
    channel.joinRef = joinRef;
    channel.caller = *caller;
    channel.expiresAt = expiresAt;
    QJsonArray answered;
    for (const QJsonValue& v : wanted) {
        const QJsonObject b = v.toObject();
        Binding binding;
        // Missing keys default to every event, the public schema and every table. The event is
        // upper-cased, so "insert" is accepted as INSERT.
        binding.event = b.value(QStringLiteral("event")).toString(QStringLiteral("*")).toUpper();
        binding.schema = b.value(QStringLiteral("schema")).toString(QStringLiteral("public"));
        binding.table = b.value(QStringLiteral("table")).toString(QStringLiteral("*"));
        binding.filterText = b.value(QStringLiteral("filter")).toString();
        static const QStringList events { QStringLiteral("*"), QStringLiteral("INSERT"), QStringLiteral("UPDATE"),
                                          QStringLiteral("DELETE") };
        if (!events.contains(binding.event)) {
            fail(QStringLiteral("Invalid event: %1").arg(binding.event));
            return;
        }
        if (binding.schema != QLatin1String("public") && binding.schema != QLatin1String("*")) {
            fail(QStringLiteral("Unable to subscribe to changes with given parameters: schema %1").arg(binding.schema));
            return;
        }
        // A named table must be known to TableSchema; "*" leaves table null.
        const TableDecl* table = binding.table == QLatin1String("*") ? nullptr : TableSchema::find(binding.table);
        if (binding.table != QLatin1String("*") && !table) {
            fail(QStringLiteral("Unable to subscribe to changes with given parameters: table %1 does not exist")
                     .arg(binding.table));
            return;
        }
        if (!binding.filterText.isEmpty()) {
            // A filter has the form column=op.value: "id=eq.5" splits at the first "=" into "id"
            // and "eq.5", and its op "eq" must be in the list. A filter needs a named table, and
            // eq <= 0 rejects a filter with no "=" or an empty column.
            const qsizetype eq = binding.filterText.indexOf(QLatin1Char('='));
            static const QStringList ops { QStringLiteral("eq"),  QStringLiteral("neq"), QStringLiteral("gt"),
                                           QStringLiteral("gte"), QStringLiteral("lt"),  QStringLiteral("lte"),
                                           QStringLiteral("in") };
            const QString opAndValue = eq < 0 ? QString() : binding.filterText.mid(eq + 1);
            if (!table || eq <= 0 || !ops.contains(opAndValue.section(QLatin1Char('.'), 0, 0))) {
                fail(QStringLiteral("Unable to subscribe to changes with given parameters: invalid filter %1")
                         .arg(binding.filterText));
                return;
            }
            try {
                // Parse faults become a failed join that carries the fault's message.
                binding.filter = RowFilter::parseCondition(binding.filterText.left(eq), opAndValue, *table);
            } catch (const Fault& f) {
                fail(QStringLiteral("Unable to subscribe to changes with given parameters: %1").arg(f.message));
                return;
            }
        }
        // Binding ids come from a single hub counter, so they are unique across all sockets.
        // publish reports matches by these ids.
        binding.id = m_nextBindingId++;
        channel.bindings.append(binding);
        // Each binding is answered as it was asked, with its id: clients match the answer against what they sent
        // key by key, so a binding without a table (all tables of the schema) is answered without one too.
        QJsonObject echoed { { QStringLiteral("id"), static_cast<double>(binding.id) } };
        for (const QString key :
             { QStringLiteral("event"), QStringLiteral("schema"), QStringLiteral("table"), QStringLiteral("filter") }) {
            if (b.contains(key))
                echoed.insert(key, b.value(key));
        }
        answered.append(echoed);
    }
    // A second join of the same topic replaces the first, as a rejoin does.
    for (qsizetype i = 0; i < s.channels.size(); ++i) {
        if (s.channels[i].topic == topic) {
            s.channels.removeAt(i);
            break;
        }
    }
    s.channels.append(channel);
    reply(socket, frame, QStringLiteral("ok"), { { QStringLiteral("postgres_changes"), answered } });
    // The system notice follows the ok reply only when the join asked for at least one binding.
    // topic.mid(9) drops the "realtime:" prefix checked above.
    if (!answered.isEmpty()) {
        send(socket, topic, QStringLiteral("system"),
             { { QStringLiteral("channel"), topic.mid(9) },
               { QStringLiteral("extension"), QStringLiteral("postgres_changes") },
               { QStringLiteral("message"), QStringLiteral("Subscribed to PostgreSQL") },
               { QStringLiteral("status"), QStringLiteral("ok") } },
             QJsonValue(), channel.joinRef);
    }
}

// The same measure that join sums over the other channels: the topic, the join reference and every
// filter text.
qsizetype RealtimeHub::heldText(const Channel& channel)
{
    qsizetype n = channel.topic.size() + channel.joinRef.size();
    for (const Binding& b : channel.bindings)
        n += b.filterText.size();
    return n;
}

// Counts channels on all sockets whose topic begins with the prefix; each bool adds 0 or 1.
int RealtimeHub::channelCount(const QString& topicPrefix) const
{
    int n = 0;
    for (const Socket& s : m_sockets)
        for (const Channel& c : s.channels)
            n += c.topic.startsWith(topicPrefix);
    return n;
}

void RealtimeHub::publish(const QString& tableName, const QString& type, const QJsonObject& record,
                          const QJsonObject& oldRecord)
{
    // An unknown table or an empty socket list publishes nothing.
    const TableDecl* table = TableSchema::find(tableName);
    if (!table || m_sockets.isEmpty())
        return;
    // Permission and filters are judged on the old row for a DELETE and on the new row for any
    // other type.
    const QJsonObject& row = type == QLatin1String("DELETE") ? oldRecord : record;
    QJsonArray columns;
    for (const ColumnDecl& c : table->columns) {
        columns.append(QJsonObject { { QStringLiteral("name"), c.name },
                                     { QStringLiteral("type"), TableSchema::typeName(c.type) } });
    }
    QJsonObject data { { QStringLiteral("schema"), QStringLiteral("public") },
                       { QStringLiteral("table"), tableName },
                       { QStringLiteral("commit_timestamp"),
                         QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) },
                       { QStringLiteral("type"), type },
                       { QStringLiteral("columns"), columns },
                       { QStringLiteral("errors"), QJsonValue() } };
    // An INSERT carries only record, a DELETE only old_record, and an UPDATE both.
    if (type != QLatin1String("DELETE"))
        data.insert(QStringLiteral("record"), record);
    if (type != QLatin1String("INSERT"))
        data.insert(QStringLiteral("old_record"), oldRecord);
    for (const Socket& s : m_sockets) {
        if (!s.socket)
            continue;
        for (const Channel& channel : s.channels) {
            // Each channel is checked with its own caller, so two channels on one socket may see
            // different changes.
            if (!m_store.mayRead(*table, channel.caller, row))
                continue;
            QJsonArray ids;
            // A binding matches when its table and event are "*" or equal to the change's, and its
            // filter, if it has one, accepts the row. A channel with no matching binding gets no
            // message.
            for (const Binding& b : channel.bindings) {
                if (b.table != QLatin1String("*") && b.table != tableName)
                    continue;
                if (b.event != QLatin1String("*") && b.event != type)
                    continue;
                if (b.filter && !RowFilter::matches(*b.filter, row))
                    continue;
                ids.append(static_cast<double>(b.id));
            }
            if (ids.isEmpty())
                continue;
            send(s.socket, channel.topic, QStringLiteral("postgres_changes"),
                 { { QStringLiteral("ids"), ids }, { QStringLiteral("data"), data } }, QJsonValue(), channel.joinRef);
        }
    }
}

} // namespace localbackend
