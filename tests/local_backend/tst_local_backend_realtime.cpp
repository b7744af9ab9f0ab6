/*
 * Tests the backend's realtime socket through RealtimeProbe and BackendFixture: channel joins with
 * postgres_changes bindings, the binding ids a join reply returns, and which row changes reach
 * which binding and account. Each test makes its own TestEnv and fixture, signs up accounts and
 * joins channels. It then writes rows either directly through the backend or through REST with the
 * service key and waits for frames. Negative checks pair probe.roundTrip with an empty
 * probe.changes to show that nothing further was delivered. Other cases cover heartbeats, leave,
 * token renewal and expiry, sign-out, offline mode, restart, the array frames of protocol 2.0.0
 * and the server's limits.
 */
#include "backend_fixture.h"
#include "test_env.h"

#include <QTest>

using namespace localbackend;

namespace {
// One postgres_changes binding on schema public; the event defaults to "*", and the filter key is
// left out entirely when empty rather than sent as an empty string.
QJsonObject binding(const QString& table, const QString& filter = {}, const QString& event = "*")
{
    QJsonObject b { { "event", event }, { "schema", "public" }, { "table", table } };
    if (!filter.isEmpty())
        b.insert("filter", filter);
    return b;
}

// Reads payload.response.reason from a join reply; every missing level converts to an empty
// object, so the result is an empty string when any part is absent.
QString reasonOf(const QJsonObject& reply)
{
    return reply.value("payload").toObject().value("response").toObject().value("reason").toString();
}

// The id of each binding the join reply lists, in the reply's order; empty when the reply carries
// no postgres_changes array.
QJsonArray idsOf(const QJsonObject& reply)
{
    QJsonArray ids;
    for (const QJsonValue& b :
         reply.value("payload").toObject().value("response").toObject().value("postgres_changes").toArray())
        ids.append(b.toObject().value("id"));
    return ids;
}
} // namespace

class TstLocalBackendRealtime : public QObject
{
    Q_OBJECT

private slots:
    void joinAnswersBindingIdsInOrder();
    void aSchemaWideBindingHearsEveryTableTheAccountMaySee();
    void changesReachOnlyMatchingBindings();
    void rowsOfAnotherAccountStayInvisible();
    void heartbeatLeaveAndTokenUpdate();
    void refusesBadKeyAndBadToken();
    void offlineDropsSocketsAndRefusesRequests();
    void restartOnSameFolderAndPort();
    void arrayFramesOfProtocol2();
    void signedOutSessionLosesItsChannels();
    void expiredTokenClosesItsChannel();
    void bindingsPerJoinAreCapped();
    void channelTextPerSocketIsCapped();
};

void TstLocalBackendRealtime::joinAnswersBindingIdsInOrder()
{
    TestEnv env;
    BackendFixture f;
    const auto [uid, token] = f.signUp("a@example.com");
    RealtimeProbe probe(*f.backend);
    QVERIFY(probe.waitConnected());
    // One binding filtered by owner and one for UPDATE only; the reply must list them in the order
    // sent.
    const QJsonObject reply = probe.join(
        "memo_counter_" + uid,
        { binding("total_other_record", "owner_uid=eq." + uid), binding("control_logusers", {}, "UPDATE") }, token);
    // The topic comes back with "realtime:" put in front of the name joined.
    QCOMPARE(reply.value("topic").toString(), "realtime:memo_counter_" + uid);
    const QJsonObject payload = reply.value("payload").toObject();
    QCOMPARE(payload.value("status").toString(), QString("ok"));
    const QJsonArray bindings = payload.value("response").toObject().value("postgres_changes").toArray();
    QCOMPARE(bindings.size(), 2);
    QCOMPARE(bindings[0].toObject().value("table").toString(), QString("total_other_record"));
    QCOMPARE(bindings[0].toObject().value("filter").toString(), "owner_uid=eq." + uid);
    QCOMPARE(bindings[1].toObject().value("event").toString(), QString("UPDATE"));
    // Ids are numbers and differ per binding, because change frames name the bindings they match
    // by these ids.
    QVERIFY(bindings[0].toObject().value("id").isDouble());
    QVERIFY(bindings[0].toObject().value("id") != bindings[1].toObject().value("id"));

    // One unknown table is enough to make the whole join fail.
    const QJsonObject unknown = probe.join("bad", { binding("no_such_table") }, token);
    QCOMPARE(unknown.value("payload").toObject().value("status").toString(), QString("error"));
}

void TstLocalBackendRealtime::aSchemaWideBindingHearsEveryTableTheAccountMaySee()
{
    TestEnv env;
    BackendFixture f;
    const auto [uidA, tokenA] = f.signUp("a@example.com");
    const auto [uidB, tokenB] = f.signUp("b@example.com");
    RealtimeProbe probe(*f.backend);
    QVERIFY(probe.waitConnected());
    // As the official JavaScript client asks for all tables of a schema: no table, and answered without one, since
    // that client compares each answered binding with its own key by key.
    const QJsonObject reply
        = probe.join("everything", { QJsonObject { { "event", "*" }, { "schema", "public" } } }, tokenB);
    const QJsonObject payload = reply.value("payload").toObject();
    QCOMPARE(payload.value("status").toString(), QString("ok"));
    const QJsonArray bindings = payload.value("response").toObject().value("postgres_changes").toArray();
    QCOMPARE(bindings.size(), 1);
    const QJsonObject answered = bindings.first().toObject();
    QCOMPARE(answered.value("event").toString(), QString("*"));
    QCOMPARE(answered.value("schema").toString(), QString("public"));
    // The answer leaves out table and filter, as the request did.
    QVERIFY(!answered.contains("table"));
    QVERIFY(!answered.contains("filter"));
    QVERIFY(answered.value("id").isDouble());

    // Rows of two tables reach B; A's rows do not.
    f.backend->insertRow("customer_due", { { "uid", uidA }, { "customer", "person" }, { "mobile", "017" } });
    // B's two rows, customer_due first and then cash_outin, the order the loop below expects; A's
    // row was inserted before them.
    f.backend->insertRow("customer_due", { { "uid", uidB }, { "customer", "person" }, { "mobile", "018" } });
    f.backend->insertRow("cash_outin", { { "uid", uidB }, { "pid", "p1" }, { "name", "Rahim" }, { "amount", 5 } });
    QStringList tables;
    // Exactly two changes are expected, and A's earlier insert must not be one of them.
    for (int i = 0; i < 2; ++i) {
        const QJsonObject change = probe.waitFor(
            [](const QJsonObject& fr) { return fr.value("event") == QLatin1String("postgres_changes"); });
        const QJsonObject data = change.value("payload").toObject().value("data").toObject();
        // Each change names only the one schema-wide binding.
        QCOMPARE(change.value("payload").toObject().value("ids").toArray(), QJsonArray({ answered.value("id") }));
        QCOMPARE(data.value("record").toObject().value("uid").toString(), uidB);
        tables << data.value("table").toString();
    }
    QCOMPARE(tables, (QStringList { "customer_due", "cash_outin" }));
    // Nothing else, A's row included, may be left pending.
    QVERIFY(probe.roundTrip());
    QCOMPARE(probe.changes().size(), 0);
}

void TstLocalBackendRealtime::changesReachOnlyMatchingBindings()
{
    TestEnv env;
    BackendFixture f;
    const auto [uid, token] = f.signUp("a@example.com");
    RealtimeProbe probe(*f.backend);
    QVERIFY(probe.waitConnected());
    // Binding 0 takes any event on napa, binding 1 only inserts with htl above 10, and binding 2
    // only deletes of ace or napa.
    const QJsonArray ids = idsOf(probe.join("items",
                                            { binding("all_client_data", "item_id=eq.napa", "*"),
                                              binding("all_client_data", "htl=gt.10", "INSERT"),
                                              binding("all_client_data", "item_id=in.(ace,napa)", "DELETE") },
                                            token));
    QCOMPARE(ids.size(), 3);

    // Through REST, as the server's procedures write items (clients may not).
    const QString server = f.serviceKey();
    QCOMPARE(f.post("/rest/v1/all_client_data",
                    QJsonObject { { "owner_uid", uid }, { "item_id", "napa" }, { "htl", 50 } }, server)
                 .status,
             201);
    QJsonObject change
        = probe.waitFor([](const QJsonObject& fr) { return fr.value("event") == QLatin1String("postgres_changes"); });
    QJsonObject payload = change.value("payload").toObject();
    // napa with htl 50 matches binding 0 by item and binding 1 because 50 > 10, but not binding 2,
    // which is DELETE only; one frame carries both ids.
    QCOMPARE(payload.value("ids").toArray(), QJsonArray({ ids[0], ids[1] }));
    QJsonObject data = payload.value("data").toObject();
    QCOMPARE(data.value("type").toString(), QString("INSERT"));
    QCOMPARE(data.value("table").toString(), QString("all_client_data"));
    QCOMPARE(data.value("schema").toString(), QString("public"));
    QCOMPARE(data.value("record").toObject().value("htl"), QJsonValue(50));
    QVERIFY(!data.value("commit_timestamp").toString().isEmpty());
    QVERIFY(!data.value("columns").toArray().isEmpty());

    // Not matching any binding: nothing arrives.
    f.post("/rest/v1/all_client_data", QJsonObject { { "owner_uid", uid }, { "item_id", "seclo" }, { "htl", 3 } },
           server);
    // An update of seclo: binding 1 is INSERT only and the others need napa.
    f.backend->updateRows("all_client_data", { { "item_id", "seclo" } }, { { "htl", 4 } });

    // Only binding 0 matches: binding 1 is INSERT only and binding 2 is DELETE only.
    f.backend->updateRows("all_client_data", { { "item_id", "napa" } }, { { "htl", 49 } });
    change
        = probe.waitFor([](const QJsonObject& fr) { return fr.value("event") == QLatin1String("postgres_changes"); });
    data = change.value("payload").toObject().value("data").toObject();
    QCOMPARE(change.value("payload").toObject().value("ids").toArray(), QJsonArray({ ids[0] }));
    QCOMPARE(data.value("type").toString(), QString("UPDATE"));
    // The update frame carries the row as it was before, with htl still 50.
    QCOMPARE(data.value("old_record").toObject().value("htl"), QJsonValue(50));

    QCOMPARE(f.send("DELETE", "/rest/v1/all_client_data?item_id=eq.napa", {}, server).status, 204);
    change
        = probe.waitFor([](const QJsonObject& fr) { return fr.value("event") == QLatin1String("postgres_changes"); });
    data = change.value("payload").toObject().value("data").toObject();
    // The delete matches binding 0 by item and binding 2 by event and the in-list.
    QCOMPARE(change.value("payload").toObject().value("ids").toArray(), QJsonArray({ ids[0], ids[2] }));
    QCOMPARE(data.value("type").toString(), QString("DELETE"));
    QCOMPARE(data.value("old_record").toObject().value("item_id").toString(), QString("napa"));
    QCOMPARE(data.value("old_record").toObject().value("owner_uid").toString(), uid);
    // A delete frame carries only old_record.
    QVERIFY(!data.contains("record"));

    QVERIFY(probe.roundTrip());
    QCOMPARE(probe.changes().size(), 0); // the seclo writes never arrived
}

void TstLocalBackendRealtime::rowsOfAnotherAccountStayInvisible()
{
    TestEnv env;
    BackendFixture f;
    const auto [uidA, tokenA] = f.signUp("a@example.com");
    const auto [uidB, tokenB] = f.signUp("b@example.com");
    f.backend->insertRow("customer_due",
                         { { "uid", uidA }, { "customer", "person" }, { "mobile", "017" }, { "amount", 10 } });

    // B reads nothing of A, and cannot change or delete it.
    QCOMPARE(f.get("/rest/v1/customer_due", tokenB).array().size(), 0);
    QCOMPARE(f.get("/rest/v1/customer_due").array().size(), 0); // the anonymous key sees no owned rows
    QCOMPARE(f.get("/rest/v1/customer_due", tokenA).array().size(), 1);
    // With return=representation the PATCH reports the rows it changed; B's filter finds none of
    // A's.
    QCOMPARE(f.send("PATCH", "/rest/v1/customer_due?mobile=eq.017", R"({"amount":0})", tokenB,
                    { { "Prefer", "return=representation" } })
                 .array()
                 .size(),
             0);
    // Its status is not checked; A's amount still being 10 shows it removed nothing.
    f.send("DELETE", "/rest/v1/customer_due", {}, tokenB);
    QCOMPARE(f.backend->rows("customer_due").at(0).toObject().value("amount"), QJsonValue(10));

    // Writing a row for A with B's token, or moving B's row to A, is refused.
    const HttpAnswer foreign
        = f.post("/rest/v1/customer_due",
                 QJsonObject { { "uid", uidA }, { "customer", "person" }, { "mobile", "018" } }, tokenB);
    QCOMPARE(foreign.status, 403);
    QCOMPARE(foreign.object().value("code").toString(), QString("42501"));
    // Leaving uid out lets B's insert through; this row at mobile 019 is the one the next PATCH
    // tries to hand to A.
    QCOMPARE(
        f.post("/rest/v1/customer_due", QJsonObject { { "customer", "person" }, { "mobile", "019" } }, tokenB).status,
        201);
    QCOMPARE(
        f.send("PATCH", "/rest/v1/customer_due?mobile=eq.019", "{\"uid\":\"" + uidA.toUtf8() + "\"}", tokenB).status,
        403);
    // With no user token the anon key alone may not write owned rows.
    QCOMPARE(f.post("/rest/v1/customer_due", QJsonObject { { "customer", "person" }, { "mobile", "020" } }).status,
             401);
    // An upsert onto A's key cannot take A's row over.
    QCOMPARE(f.post("/rest/v1/control_client?on_conflict=uid", QJsonObject { { "uid", uidA } }, tokenB,
                    { { "Prefer", "resolution=merge-duplicates" } })
                 .status,
             403);

    // Shared tables: readable by all, written by the server only.
    QVERIFY(f.get("/rest/v1/control_logusers_duplicate?uid=eq.admin&username=eq.data&select=name").array().size() == 1);
    // Writes to a shared table: 401 with the anon key, 403 even with a user token.
    QCOMPARE(f.post("/rest/v1/global_item_dictionary", QJsonObject { { "item_id", "napa" } }).status, 401);
    QCOMPARE(f.post("/rest/v1/global_item_dictionary", QJsonObject { { "item_id", "napa" } }, tokenA).status, 403);

    // Realtime: B's channel on the whole table hears only B's rows.
    RealtimeProbe probe(*f.backend);
    QVERIFY(probe.waitConnected());
    // A binding on the whole table, without filter.
    probe.join("due", { binding("customer_due") }, tokenB);
    // A's insert goes first, so a leak of it would be the first change seen.
    f.backend->insertRow("customer_due", { { "uid", uidA }, { "customer", "record" }, { "mobile", "017" } });
    f.backend->insertRow("customer_due", { { "uid", uidB }, { "customer", "record" }, { "mobile", "019" } });
    const QJsonObject change
        = probe.waitFor([](const QJsonObject& fr) { return fr.value("event") == QLatin1String("postgres_changes"); });
    QCOMPARE(
        change.value("payload").toObject().value("data").toObject().value("record").toObject().value("uid").toString(),
        uidB);
    QVERIFY(probe.roundTrip());
    QCOMPARE(probe.changes().size(), 0);
}

void TstLocalBackendRealtime::heartbeatLeaveAndTokenUpdate()
{
    TestEnv env;
    BackendFixture f;
    const auto [uid, token] = f.signUp("a@example.com");
    RealtimeProbe probe(*f.backend);
    QVERIFY(probe.waitConnected());
    // The reply is matched by its ref "9".
    probe.sendFrame({ { "topic", "phoenix" }, { "event", "heartbeat" }, { "payload", QJsonObject() }, { "ref", "9" } });
    const QJsonObject beat = probe.waitFor([](const QJsonObject& fr) { return fr.value("ref") == QLatin1String("9"); });
    QCOMPARE(beat.value("topic").toString(), QString("phoenix"));
    QCOMPARE(beat.value("payload").toObject().value("status").toString(), QString("ok"));

    // Joined anonymously: owned rows stay hidden until the channel gets a user's token.
    probe.join("cash", { binding("cash_outin") }, f.backend->anonKey());
    f.backend->insertRow("cash_outin", { { "uid", uid }, { "pid", "1" }, { "name", "Rahim" } });
    // No change reached the anonymous channel for the owned row.
    QVERIFY(probe.roundTrip());
    QCOMPARE(probe.changes().size(), 0);
    // The user token is pushed on the channel's own topic with an access_token event.
    probe.sendFrame({ { "topic", "realtime:cash" },
                      { "event", "access_token" },
                      { "payload", QJsonObject { { "access_token", token } } },
                      { "ref", "10" } });
    QVERIFY(probe.roundTrip()); // the token is in place
    f.backend->insertRow("cash_outin", { { "uid", uid }, { "pid", "2" }, { "name", "Karim" } });
    QVERIFY(!probe.waitFor([](const QJsonObject& fr) { return fr.value("event") == QLatin1String("postgres_changes"); })
                 .isEmpty());

    // Leaving the channel is answered with phx_close, after which its bindings hear nothing.
    probe.sendFrame(
        { { "topic", "realtime:cash" }, { "event", "phx_leave" }, { "payload", QJsonObject() }, { "ref", "11" } });
    QVERIFY(!probe.waitFor([](const QJsonObject& fr) { return fr.value("event") == QLatin1String("phx_close"); })
                 .isEmpty());
    f.backend->insertRow("cash_outin", { { "uid", uid }, { "pid", "3" }, { "name", "Salma" } });
    QVERIFY(probe.roundTrip());
    QCOMPARE(probe.changes().size(), 0);
}

void TstLocalBackendRealtime::refusesBadKeyAndBadToken()
{
    TestEnv env;
    BackendFixture f;
    const auto [uid, token] = f.signUp("a@example.com");
    // A probe built with a wrong key must not connect at all.
    RealtimeProbe wrongKey(*f.backend, "wrong");
    QVERIFY(!wrongKey.waitConnected());

    RealtimeProbe probe(*f.backend);
    QVERIFY(probe.waitConnected());
    // A lifetime of -1 seconds gives a token already expired, so the join answers error.
    const QJsonObject expired = probe.join("x", { binding("cash_outin") }, f.backend->issueAccessToken(uid, -1));
    QCOMPARE(expired.value("payload").toObject().value("status").toString(), QString("error"));
}

void TstLocalBackendRealtime::offlineDropsSocketsAndRefusesRequests()
{
    TestEnv env;
    BackendFixture f;
    RealtimeProbe probe(*f.backend);
    QVERIFY(probe.waitConnected());
    // The spy is set before going offline, so the drop cannot be missed.
    QSignalSpy dropped(&probe.socket, &QWebSocket::disconnected);

    f.backend->setOffline(true);
    QVERIFY(f.backend->isOffline());
    QVERIFY(dropped.wait(3000));
    const HttpAnswer refused = f.get("/rest/v1/global_item_dictionary");
    // Status 0 with a network error means the request got no HTTP answer at all.
    QCOMPARE(refused.status, 0);
    QVERIFY(refused.error != QNetworkReply::NoError);

    f.backend->setOffline(false);
    // Back online, REST and sockets work again without a restart.
    QCOMPARE(f.get("/rest/v1/global_item_dictionary").status, 200);
    RealtimeProbe again(*f.backend);
    QVERIFY(again.waitConnected());
}

void TstLocalBackendRealtime::restartOnSameFolderAndPort()
{
    TestEnv env;
    BackendFixture f;
    // Key and port are saved before the restart to compare afterwards.
    const QString key = f.backend->anonKey();
    const quint16 port = f.backend->port();
    const auto [uid, token] = f.signUp("a@example.com");
    f.post("/rest/v1/cash_outin", QJsonObject { { "pid", "1" }, { "name", "Rahim" } }, token);
    f.restart();
    // The same port and key after a restart, so existing client settings still reach it.
    QCOMPARE(f.backend->port(), port);
    QCOMPARE(f.backend->anonKey(), key);
    QCOMPARE(f.get("/rest/v1/cash_outin?select=name", token).array().at(0).toObject().value("name").toString(),
             QString("Rahim"));
    RealtimeProbe probe(*f.backend);
    QVERIFY(probe.waitConnected());
}

void TstLocalBackendRealtime::arrayFramesOfProtocol2()
{
    TestEnv env;
    BackendFixture f;
    const auto [uid, token] = f.signUp("a@example.com");
    // Asks for protocol 2.0.0, where frames are arrays rather than objects.
    RealtimeProbe probe(*f.backend, {}, "2.0.0");
    QVERIFY(probe.waitConnected());
    const QString topic = "realtime:cash";
    const QJsonObject config { { "broadcast", QJsonObject { { "ack", false }, { "self", false } } },
                               { "presence", QJsonObject { { "key", "" } } },
                               { "private", false },
                               { "postgres_changes", QJsonArray { binding("cash_outin", "uid=eq." + uid) } } };
    // An array frame is [join_ref, ref, topic, event, payload]; here both refs are "3".
    probe.socket.sendTextMessage(
        QString::fromUtf8(QJsonDocument(QJsonArray { "3", "3", topic, "phx_join",
                                                     QJsonObject { { "config", config }, { "access_token", token } } })
                              .toJson(QJsonDocument::Compact)));
    const QJsonArray reply = probe.waitForArray("phx_reply", topic);
    QCOMPARE(reply.size(), 5);
    QCOMPARE(reply.at(0).toString(), QString("3"));
    QCOMPARE(reply.at(1).toString(), QString("3"));
    const QJsonObject replyPayload = reply.at(4).toObject();
    QCOMPARE(replyPayload.value("status").toString(), QString("ok"));
    const QJsonArray bindings = replyPayload.value("response").toObject().value("postgres_changes").toArray();
    QCOMPARE(bindings.size(), 1);
    const QJsonValue id = bindings.at(0).toObject().value("id");

    // A heartbeat belongs to no channel, so its join_ref is null.
    probe.socket.sendTextMessage(R"([null,"4","phoenix","heartbeat",{}])");
    const QJsonArray beat = probe.waitForArray("phx_reply", "phoenix");
    // The reply echoes the null join_ref and ref "4".
    QCOMPARE(beat.at(0), QJsonValue());
    QCOMPARE(beat.at(1).toString(), QString("4"));
    QCOMPARE(beat.at(4).toObject().value("status").toString(), QString("ok"));

    for (const QString type : { "INSERT", "UPDATE", "DELETE" }) {
        if (type == QLatin1String("INSERT"))
            f.backend->insertRow("cash_outin", { { "uid", uid }, { "pid", "1" }, { "name", "Rahim" } });
        else if (type == QLatin1String("UPDATE"))
            f.backend->updateRows("cash_outin", { { "pid", "1" } }, { { "name", "Karim" } });
        else
            QCOMPARE(f.send("DELETE", "/rest/v1/cash_outin?pid=eq.1", {}, f.serviceKey()).status, 204);
        const QJsonArray change = probe.waitForArray("postgres_changes", topic);
        QVERIFY2(!change.isEmpty(), qPrintable(type));
        QCOMPARE(change.at(0).toString(), QString("3")); // the channel's join reference
        // A server push answers no request, so its ref is null.
        QCOMPARE(change.at(1), QJsonValue());
        const QJsonObject payload = change.at(4).toObject();
        QCOMPARE(payload.value("ids").toArray(), QJsonArray { id });
        QCOMPARE(payload.value("data").toObject().value("type").toString(), type);
    }
    QCOMPARE(probe.frames.size(), 0); // never an object frame on this socket

    // The leave repeats the channel's join_ref "3" with a new ref "5".
    probe.socket.sendTextMessage(R"(["3","5","realtime:cash","phx_leave",{}])");
    QVERIFY(!probe.waitForArray("phx_close", topic).isEmpty());
}

void TstLocalBackendRealtime::signedOutSessionLosesItsChannels()
{
    TestEnv env;
    BackendFixture f;
    const auto [uid, token] = f.signUp("a@example.com");
    // A second session of the same account through a password grant; it must outlive the first
    // one's sign-out.
    const QString otherSession = f.post("/auth/v1/token?grant_type=password",
                                        QJsonObject { { "email", "a@example.com" }, { "password", "secret-123" } })
                                     .object()
                                     .value("access_token")
                                     .toString();
    RealtimeProbe probe(*f.backend);
    QVERIFY(probe.waitConnected());
    QCOMPARE(
        probe.join("mine", { binding("cash_outin") }, token).value("payload").toObject().value("status").toString(),
        QString("ok"));
    QCOMPARE(probe.join("other", { binding("cash_outin") }, otherSession)
                 .value("payload")
                 .toObject()
                 .value("status")
                 .toString(),
             QString("ok"));

    // Signing out ends only the first session.
    QCOMPARE(f.post("/auth/v1/logout", QJsonObject(), token).status, 204);
    // Its channel gets a system error first, then phx_close.
    const QJsonObject system = probe.waitFor([](const QJsonObject& fr) {
        return fr.value("event") == QLatin1String("system") && fr.value("topic") == QLatin1String("realtime:mine")
            && fr.value("payload").toObject().value("status") == QLatin1String("error");
    });
    QVERIFY(!probe
                 .waitFor([](const QJsonObject& fr) {
                     return fr.value("event") == QLatin1String("phx_close")
                         && fr.value("topic") == QLatin1String("realtime:mine");
                 })
                 .isEmpty());

    // Changes reach only the channel of the session still signed in; the old token cannot join again.
    f.backend->insertRow("cash_outin", { { "uid", uid }, { "pid", "1" }, { "name", "Rahim" } });
    const QJsonObject change
        = probe.waitFor([](const QJsonObject& fr) { return fr.value("event") == QLatin1String("postgres_changes"); });
    // Only the other session's channel gets the change.
    QCOMPARE(change.value("topic").toString(), QString("realtime:other"));
    QVERIFY(probe.roundTrip());
    QCOMPARE(probe.changes().size(), 0);
    // The signed-out token may not join again.
    QCOMPARE(
        probe.join("mine", { binding("cash_outin") }, token).value("payload").toObject().value("status").toString(),
        QString("error"));
}

void TstLocalBackendRealtime::expiredTokenClosesItsChannel()
{
    TestEnv env;
    BackendFixture f;
    const auto [uid, token] = f.signUp("a@example.com");
    RealtimeProbe probe(*f.backend);
    QVERIFY(probe.waitConnected());
    // Renewed in time: kept. Its first token is issued before the short channel's, so once the short one has
    // expired that token has too, and only the renewal can keep the channel; a few seconds leave a loaded machine
    // time to join and renew before either expires.
    const QString firstToken = f.backend->issueAccessToken(uid, 3);
    probe.join("renewed", { binding("cash_outin") }, firstToken);
    probe.sendFrame({ { "topic", "realtime:renewed" },
                      { "event", "access_token" },
                      { "payload", QJsonObject { { "access_token", token } } },
                      { "ref", "20" } });
    // A second token, also of 3 seconds, issued after the first.
    QCOMPARE(probe.join("short", { binding("cash_outin") }, f.backend->issueAccessToken(uid, 3))
                 .value("payload")
                 .toObject()
                 .value("status")
                 .toString(),
             QString("ok"));
    // Up to 10 seconds, enough for a 3-second token to lapse.
    const QJsonObject system = probe.waitFor(
        [](const QJsonObject& fr) {
            return fr.value("event") == QLatin1String("system")
                && fr.value("payload").toObject().value("status") == QLatin1String("error");
        },
        10000);
    QCOMPARE(system.value("topic").toString(), QString("realtime:short"));
    QVERIFY(system.value("payload").toObject().value("message").toString().startsWith("Token has expired"));
    QVERIFY(!probe.waitFor([](const QJsonObject& fr) { return fr.value("event") == QLatin1String("phx_close"); })
                 .isEmpty());
    // The renewed channel still hears changes after the short one closed.
    f.backend->insertRow("cash_outin", { { "uid", uid }, { "pid", "1" }, { "name", "Rahim" } });
    const QJsonObject change
        = probe.waitFor([](const QJsonObject& fr) { return fr.value("event") == QLatin1String("postgres_changes"); });
    QCOMPARE(change.value("topic").toString(), QString("realtime:renewed"));
}

void TstLocalBackendRealtime::bindingsPerJoinAreCapped()
{
    TestEnv env;
    ServerLimits limits;
    // Two bindings per join and two channels per socket.
    limits.maxBindingsPerJoin = 2;
    limits.maxChannelsPerSocket = 2;
    BackendFixture f(limits);
    const auto [uid, token] = f.signUp("a@example.com");
    RealtimeProbe probe(*f.backend);
    QVERIFY(probe.waitConnected());
    // Exactly at the cap of two bindings.
    const QJsonObject ok = probe.join("two", { binding("cash_outin"), binding("customer_due") }, token);
    QCOMPARE(ok.value("payload").toObject().value("status").toString(), QString("ok"));
    // Three bindings are refused even though one repeats an earlier one.
    const QJsonObject refused
        = probe.join("three", { binding("cash_outin"), binding("customer_due"), binding("cash_outin") }, token);
    QCOMPARE(refused.value("payload").toObject().value("status").toString(), QString("error"));
    QVERIFY(reasonOf(refused).contains("Too many bindings"));
    // Channels per socket are capped too; joining a joined topic again replaces it.
    QCOMPARE(
        probe.join("second", { binding("cash_outin") }, token).value("payload").toObject().value("status").toString(),
        QString("ok"));
    // Rejoining "two" replaces it, so the socket still holds two channels.
    QCOMPARE(probe.join("two", { binding("cash_outin") }, token).value("payload").toObject().value("status").toString(),
             QString("ok"));
    // A third distinct channel goes over the cap of two.
    const QJsonObject third = probe.join("third", { binding("cash_outin") }, token);
    QCOMPARE(third.value("payload").toObject().value("status").toString(), QString("error"));
}

void TstLocalBackendRealtime::channelTextPerSocketIsCapped()
{
    TestEnv env;
    ServerLimits limits;
    // At most 150 characters of topics and filters per socket.
    limits.maxChannelTextPerSocket = 150;
    BackendFixture f(limits);
    const auto [uid, token] = f.signUp("a@example.com");
    RealtimeProbe probe(*f.backend);
    QVERIFY(probe.waitConnected());
    const auto statusOf
        = [](const QJsonObject& reply) { return reply.value("payload").toObject().value("status").toString(); };
    // Every change is matched against every filter a socket holds, so a long one is refused whole.
    QStringList many;
    // "0,1,…,59" is 169 characters; with "amount=in.(" and ")" the filter is 181, over 150.
    for (int i = 0; i < 60; ++i)
        many << QString::number(i);
    const QJsonObject refused
        = probe.join("long", { binding("cash_outin", "amount=in.(" + many.join(',') + ")") }, token);
    QCOMPARE(statusOf(refused), QString("error"));
    QVERIFY(reasonOf(refused).contains("Too long topics and filters"));
    // A 250-character topic is refused even with no bindings.
    QCOMPARE(statusOf(probe.join(QString(250, 't'), {}, token)), QString("error"));

    // What the socket's other channels hold counts; a rejoin replaces its own.
    const QString filter = "uid=eq." + uid;
    QCOMPARE(statusOf(probe.join("one", { binding("cash_outin", filter) }, token)), QString("ok"));
    // The rejoin replaces its own text, so the total does not double.
    QCOMPARE(statusOf(probe.join("one", { binding("cash_outin", filter) }, token)), QString("ok"));
    // Two filters on top of channel "one" go over the limit.
    QCOMPARE(statusOf(probe.join("two", { binding("cash_outin", filter), binding("customer_due", filter) }, token)),
             QString("error"));
    // Refused joins leave no channel behind; only "one" remains.
    QCOMPARE(f.backend->realtimeChannelCount(), 1);
}

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstLocalBackendRealtime)
#include "tst_local_backend_realtime.moc"
