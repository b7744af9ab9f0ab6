/*
 * Tests the realtime side of SupabaseClient against the fixture's local backend and against one
 * silent WebSocket server. It covers filtered postgres-change channels, rejoining after the
 * backend restarts, join and heartbeat timeouts, and TableStream redelivering its full row list.
 * Recorder gathers what a channel reports: its listener turns each change into "TYPE:item_id"
 * text, and its status callback logs every subscribe status in order. Rows are written through
 * serverClient. A second, unfiltered "sentinel" channel shows when an event has arrived, so a
 * filtered channel's silence can then be checked without waiting.
 */
#include "client_backend_fixture.h"

#include <QWebSocket>
#include <QWebSocketServer>

using backend::ChangeEvent;
using backend::RealtimeChange;
using backend::RealtimeChannel;
using backend::SubscribeStatus;

namespace {

// Its listener and status lambdas capture this, so a Recorder must outlive the channels it is
// given to.
struct Recorder
{
    QStringList items; // item ids in arrival order
    QList<SubscribeStatus> statuses;

    RealtimeChannel::Listener listener()
    {
        return [this](const RealtimeChange& c) {
            // For DELETE the id is taken from oldRecord, for other types from record, e.g.
            // deleting "s1" is logged as "DELETE:s1".
            const QJsonObject& r = c.type == QStringLiteral("DELETE") ? c.oldRecord : c.record;
            items << c.type + QLatin1Char(':') + r.value("item_id").toString();
        };
    }
    RealtimeChannel::StatusCallback status()
    {
        return [this](SubscribeStatus s, const QString&) { statuses << s; };
    }
};

// Builds one row for all_client_data; htl defaults to 1.
QJsonObject item(const QString& uid, const QString& id, int htl = 1)
{
    return QJsonObject { { "owner_uid", uid }, { "item_id", id }, { "htl", htl } };
}

} // namespace

class TstRealtimeClient : public QObject
{
    Q_OBJECT

private slots:
    void filteredChannelGetsOnlyMatchingInsertsUntilRemoved()
    {
        ClientBackendFixture f;
        SupabaseClient* watcher = f.client("watcher");
        SupabaseClient* writer = f.serverClient(); // items are written by the server
        const QString uid = f.signedIn(watcher);

        Recorder filtered, all;
        RealtimeChannel* ch = watcher->channel("items-" + uid);
        // The filter value holds a comma, an ampersand and spaces, so it has to reach the server
        // unaltered to match "a,b & c" and nothing else; only inserts are asked for.
        ch->onPostgresChanges(ChangeEvent::Insert, "all_client_data", "item_id=eq.a,b & c", filtered.listener())
            .subscribe(filtered.status());
        // A second channel on the whole table tells when an event has passed through.
        RealtimeChannel* sentinel = watcher->channel("sentinel");
        sentinel->onPostgresChanges(ChangeEvent::All, "all_client_data", "owner_uid=eq." + uid, all.listener())
            .subscribe(all.status());
        // The writes start only once both channels report Subscribed.
        QTRY_VERIFY(filtered.statuses.contains(SubscribeStatus::Subscribed));
        QTRY_VERIFY(all.statuses.contains(SubscribeStatus::Subscribed));
        QVERIFY(watcher->realtime()->isConnected());

        awaitOk(writer->from("all_client_data").insert(item(uid, "other")).execute());
        awaitOk(writer->from("all_client_data").insert(item(uid, "a,b & c")).execute());
        // Once the sentinel has both inserts, both events have passed through, so the filtered
        // list is checked directly rather than waited for.
        QTRY_COMPARE(all.items, (QStringList { "INSERT:other", "INSERT:a,b & c" }));
        QCOMPARE(filtered.items, QStringList { "INSERT:a,b & c" });

        // An update is not an insert: the insert-only listener stays quiet.
        awaitOk(
            writer->from("all_client_data").update(QJsonObject { { "htl", 3 } }).eq("item_id", "a,b & c").execute());
        // The third sentinel entry is the update, which the insert-only channel must not receive.
        QTRY_COMPARE(all.items.size(), 3);
        QCOMPARE(filtered.items.size(), 1);

        watcher->removeChannel(ch);
        // Removing the filtered channel leaves only the sentinel.
        QCOMPARE(watcher->channels().size(), 1);
        // The row already exists, so this upsert on owner_uid,item_id changes it with htl 2; the
        // removed channel must report nothing of it or of the delete.
        awaitOk(writer->from("all_client_data").upsert(item(uid, "a,b & c", 2), "owner_uid,item_id").execute());
        awaitOk(writer->from("all_client_data").remove().eq("item_id", "a,b & c").execute());
        QTRY_COMPARE(all.items.last(), QStringLiteral("DELETE:a,b & c"));
        QCOMPARE(filtered.items.size(), 1);

        // The last channel gone closes the socket.
        watcher->removeChannel(sentinel);
        // Removing the last channel closes the socket.
        QTRY_VERIFY(!watcher->realtime()->isConnected());
    }

    void rejoinsAfterTheBackendRestarts()
    {
        ClientBackendFixture f;
        SupabaseClient* watcher = f.client("watcher");
        const QString uid = f.signedIn(watcher);
        Recorder rec;
        watcher->channel("items")
            ->onPostgresChanges(ChangeEvent::All, "all_client_data", "owner_uid=eq." + uid, rec.listener())
            .subscribe(rec.status());
        // Exactly one Subscribed status before the restart, so a second one can only come from
        // rejoining.
        QTRY_COMPARE(rec.statuses.count(SubscribeStatus::Subscribed), 1);

        // The port is kept so that the new server listens where the client already points.
        const quint16 port = f.server->port();
        f.server.reset();
        // Losing the server is reported as ChannelError before the restart.
        QTRY_VERIFY(rec.statuses.contains(SubscribeStatus::ChannelError));
        QVERIFY(f.startServer(port));
        // The channel rejoins on its own; reconnecting may take several tries, hence the 10 s
        // limit.
        QTRY_COMPARE_WITH_TIMEOUT(rec.statuses.count(SubscribeStatus::Subscribed), 2, 10000);

        // The writer is created after the restart, against the new server.
        SupabaseClient* writer = f.serverClient(); // items are written by the server
        awaitOk(writer->from("all_client_data").insert(item(uid, "after-restart")).execute());
        QTRY_COMPARE(rec.items, QStringList { "INSERT:after-restart" });
    }

    void silentServerTimesOutTheJoinAndTheHeartbeat()
    {
        TestEnv env;
        // Accepts the socket and never answers a frame: neither join nor heartbeat.
        QWebSocketServer silent(QStringLiteral("silent"), QWebSocketServer::NonSecureMode);
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        QList<QWebSocket*> sockets;
        QStringList frames;
        // Every accepted socket is kept and every text frame it receives is recorded, so the join
        // and heartbeat frames can be inspected.
        connect(&silent, &QWebSocketServer::newConnection, this, [&] {
            QWebSocket* s = silent.nextPendingConnection();
            sockets << s;
            connect(s, &QWebSocket::textMessageReceived, this, [&frames](const QString& t) { frames << t; });
        });

        Preferences prefs(env.path() + "/p.json");
        // The client points at the silent server's port with the anon key and no signed-in user.
        SupabaseClient client(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()), "anon-key", &prefs);
        backend::RealtimeSettings fast;
        // Short heartbeat, join timeout and reconnect delay let both timeouts happen within the
        // QTRY waits.
        fast.heartbeatIntervalMs = 150;
        fast.joinTimeoutMs = 250;
        fast.reconnectDelaysMs = { 20 };
        client.realtime()->setSettings(fast);
        // The http address becomes a ws address on /realtime/v1/websocket, with the key and vsn as
        // query items.
        QCOMPARE(client.realtime()->socketUrl().toString(),
                 QStringLiteral("ws://127.0.0.1:%1/realtime/v1/websocket?apikey=anon-key&vsn=1.0.0")
                     .arg(silent.serverPort()));

        Recorder rec;
        // An empty filter: the binding below must then carry no filter key.
        client.channel("quiet")
            ->onPostgresChanges(ChangeEvent::All, "all_client_data", {}, rec.listener())
            .subscribe(rec.status());
        // No reply to the join within 250 ms gives TimedOut.
        QTRY_VERIFY(rec.statuses.contains(SubscribeStatus::TimedOut));
        // The first frame sent on the socket is the join.
        const QJsonObject join = QJsonDocument::fromJson(frames.first().toUtf8()).object();
        QCOMPARE(join.value("event").toString(), QStringLiteral("phx_join"));
        QCOMPARE(join.value("topic").toString(), QStringLiteral("realtime:quiet"));
        // With no user signed in, the join carries the anon key as its access token.
        QCOMPARE(join.value("payload").toObject().value("access_token").toString(), QStringLiteral("anon-key"));
        const QJsonObject binding = join.value("payload")
                                        .toObject()
                                        .value("config")
                                        .toObject()
                                        .value("postgres_changes")
                                        .toArray()
                                        .at(0)
                                        .toObject();
        // ChangeEvent::All is sent as "*", with schema "public".
        QCOMPARE(binding, (QJsonObject { { "event", "*" }, { "schema", "public" }, { "table", "all_client_data" } }));

        // The second heartbeat finds the first unanswered: the link is given up and opened again.
        QTRY_VERIFY(sockets.size() >= 2);
        // At least one heartbeat went out before the link was given up.
        QVERIFY(frames.filter("\"heartbeat\"").size() >= 1);
        QVERIFY(rec.statuses.contains(SubscribeStatus::ChannelError));
        qDeleteAll(sockets);
    }

    void streamRedeliversTheFullListAfterEveryChange()
    {
        ClientBackendFixture f;
        SupabaseClient* watcher = f.client("watcher");
        SupabaseClient* writer = f.serverClient(); // items are written by the server
        const QString uid = f.signedIn(watcher);
        for (const QString& id : { "s1", "s2", "s3" })
            awaitOk(writer->from("all_client_data").insert(item(uid, id)).execute());

        // The stream is owned here; resetting it must also remove its channel, as the check at the
        // end shows.
        std::unique_ptr<backend::TableStream> stream(
            watcher->stream("all_client_data", { "owner_uid", "item_id" }, "owner_uid", uid));
        QList<QJsonArray> deliveries;
        connect(stream.get(), &backend::TableStream::rowsChanged, this,
                [&deliveries](const QJsonArray& rows) { deliveries << rows; });
        QTRY_COMPARE(stream->rows().size(), 3);
        // The change below is made only after the channel has joined.
        QTRY_VERIFY(watcher->channels().first()->isJoined());

        // Only deliveries caused by the changes below are kept.
        deliveries.clear();
        awaitOk(writer->from("all_client_data").update(QJsonObject { { "htl", 9 } }).eq("item_id", "s2").execute());
        // An update to one row still delivers the whole list of three rows, not just the changed
        // one.
        QTRY_VERIFY(!deliveries.isEmpty() && deliveries.last().size() == 3);
        // The lambda runs again on each retry, so it looks at the newest delivery until s2 shows
        // htl 9.
        QTRY_VERIFY([&] {
            for (const auto& r : deliveries.last())
                if (r.toObject().value("item_id").toString() == "s2")
                    return r.toObject().value("htl").toInt() == 9;
            return false;
        }());

        awaitOk(writer->from("all_client_data").remove().eq("item_id", "s1").execute());
        // A delete drops the list to two rows, and the insert of s4 brings it back to three.
        QTRY_COMPARE(deliveries.last().size(), 2);
        awaitOk(writer->from("all_client_data").insert(item(uid, "s4")).execute());
        QTRY_COMPARE(deliveries.last().size(), 3);

        stream.reset();
        // Destroying the stream removes the client's only channel.
        QCOMPARE(watcher->channels().size(), 0);
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstRealtimeClient)
#include "tst_realtime_client.moc"
