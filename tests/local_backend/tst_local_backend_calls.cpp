/*
 * Tests the call endpoints of the local backend, both in process and as the separate command-line
 * server. The in-process tests build a TestEnv and a BackendFixture, register handlers on the
 * fixture's backend, drive them over HTTP with the fixture's post, get and send helpers, and check
 * the status and JSON body. They cover procedures under /rest/v1/rpc, functions under
 * /functions/v1, injected errors and delays, realtime notice of handler writes, and the scrubbed
 * call log. The process tests start the server executable on a temporary folder. They read its
 * "key: value" startup lines, query the demo data it seeds, and check that only one server may run
 * on a data folder at a time.
 */
#include "backend_fixture.h"
#include "local_backend/local_store.h"
#include "test_env.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace localbackend;

// Each slot builds its own TestEnv and fixture as locals, so handlers, injections and call logs
// never carry over from one test to the next.
class TstLocalBackendCalls : public QObject
{
    Q_OBJECT

private slots:
    void procedureAnswersAndFaults();
    void functionAnswersTextOrJson();
    void injectedErrorAndDelay();
    void handlerWritesReachRealtimeAndCallLogIsScrubbed();
    void commandLinePrintsAndSeedsDemoShop();
    void oneServerADataFolder();
};

void TstLocalBackendCalls::procedureAnswersAndFaults()
{
    TestEnv env;
    BackendFixture f;
    // signUp returns the new user's uid and an access token; leaving the token out of a request
    // makes the call anonymous.
    const auto [uid, token] = f.signUp("a@example.com");
    f.backend->registerRpc("check_login_session", [](CallContext& ctx, const QJsonObject& args) -> QJsonValue {
        if (args.value("p_username").toString().isEmpty())
            throw Fault(400, "Username required", "P0001", "no name", "send p_username");
        // An empty ctx.uid means the request carried no bearer token, as the token-less call below
        // shows.
        return ctx.uid.isEmpty() ? QString("anonymous") : QString("staylogin");
    });
    f.backend->registerRpc("get_rows", [](CallContext&, const QJsonObject&) -> QJsonValue {
        return QJsonArray { QJsonObject { { "n", 1 } }, QJsonObject { { "n", 2 } } };
    });

    const HttpAnswer ok = f.post("/rest/v1/rpc/check_login_session", QJsonObject { { "p_username", "OWNER" } }, token);
    QCOMPARE(ok.status, 200);
    // The handler's QString is written out as a JSON string, so the raw body keeps its double
    // quotes.
    QCOMPARE(ok.body, QByteArray("\"staylogin\""));
    QCOMPARE(f.post("/rest/v1/rpc/check_login_session", QJsonObject { { "p_username", "OWNER" } }).json(),
             QJsonValue("anonymous"));
    QCOMPARE(f.post("/rest/v1/rpc/get_rows", QJsonObject(), token).array().size(), 2);

    // An empty object has no p_username, so the handler throws. The Fault's status, message, code,
    // details and hint appear in the answer as the status and the JSON keys checked below.
    const HttpAnswer fault = f.post("/rest/v1/rpc/check_login_session", QJsonObject(), token);
    QCOMPARE(fault.status, 400);
    QCOMPARE(fault.object().value("code").toString(), QString("P0001"));
    QCOMPARE(fault.object().value("message").toString(), QString("Username required"));
    QCOMPARE(fault.object().value("details").toString(), QString("no name"));
    QCOMPARE(fault.object().value("hint").toString(), QString("send p_username"));

    // A body that is not one JSON object is refused, never read as a call without parameters.
    for (const QByteArray body : { QByteArray("{bad"), QByteArray("[1,2]"), QByteArray("null"), QByteArray("\"x\"") }) {
        // send posts the bytes unchanged. Malformed JSON, an array, null and a bare string each
        // get 400 with code PGRST102 instead of reaching get_rows.
        const HttpAnswer refused = f.send("POST", "/rest/v1/rpc/get_rows", body, token);
        QCOMPARE(refused.status, 400);
        QCOMPARE(refused.object().value("code").toString(), QString("PGRST102"));
    }

    // A name with no registered handler gets 404, and the message names the function with its
    // public schema.
    const HttpAnswer unknown = f.post("/rest/v1/rpc/no_such_proc", QJsonObject { { "p_a", 1 } }, token);
    QCOMPARE(unknown.status, 404);
    QVERIFY(unknown.object().value("message").toString().startsWith("Could not find the function public.no_such_proc"));
}

// Functions differ from rpc procedures in one way: a returned string is sent as text/plain with no
// JSON quoting, while an object is sent as application/json.
void TstLocalBackendCalls::functionAnswersTextOrJson()
{
    TestEnv env;
    BackendFixture f;
    const auto [uid, token] = f.signUp("a@example.com");
    f.backend->registerFunction("as_text", [](CallContext& ctx, const QJsonObject&) -> QJsonValue {
        return QString(R"({"status":"ok","uid":"%1"})").arg(ctx.uid);
    });
    f.backend->registerFunction("as_object", [](CallContext&, const QJsonObject& args) -> QJsonValue {
        if (args.value("force").toBool())
            throw Fault(403, "denied by owner");
        return QJsonObject { { "status", "confirm" } };
    });
    const HttpAnswer text = f.post("/functions/v1/as_text", QJsonObject(), token);
    QCOMPARE(text.status, 200);
    QVERIFY(text.header("Content-Type").startsWith("text/plain"));
    // The body is the handler's string exactly, with this caller's uid filled in, not a
    // JSON-quoted copy.
    QCOMPARE(text.body, QString(R"({"status":"ok","uid":"%1"})").arg(uid).toUtf8());

    const HttpAnswer object = f.post("/functions/v1/as_object", QJsonObject(), token);
    QVERIFY(object.header("Content-Type").startsWith("application/json"));
    QCOMPARE(object.object().value("status").toString(), QString("confirm"));

    // A Fault made from only a status and a message puts that message under both "error" and
    // "message" in a function's answer.
    const HttpAnswer refused = f.post("/functions/v1/as_object", QJsonObject { { "force", true } }, token);
    QCOMPARE(refused.status, 403);
    QCOMPARE(refused.object().value("error").toString(), QString("denied by owner"));
    QCOMPARE(refused.object().value("message").toString(), QString("denied by owner"));

    // An unregistered function name answers 404, like an unknown rpc.
    QCOMPARE(f.post("/functions/v1/missing", QJsonObject(), token).status, 404);
}

void TstLocalBackendCalls::injectedErrorAndDelay()
{
    TestEnv env;
    BackendFixture f;
    f.backend->registerRpc("increment_memo_counter", [](CallContext&, const QJsonObject&) { return QJsonValue(7); });
    // With no count argument, the injected error hits every call until clearInjections, which the
    // second call shows.
    f.backend->injectError("increment_memo_counter", "Counter locked", 409);
    const HttpAnswer failed = f.post("/rest/v1/rpc/increment_memo_counter", QJsonObject());
    QCOMPARE(failed.status, 409);
    QCOMPARE(failed.object().value("message").toString(), QString("Counter locked"));
    QCOMPARE(f.post("/rest/v1/rpc/increment_memo_counter", QJsonObject()).status, 409); // until cleared

    // From the n-th call on: the calls before it go through.
    f.backend->clearInjections();
    // The last argument 2 makes the error start at the second call: the first still returns 7, and
    // the second and third return 409.
    f.backend->injectError("increment_memo_counter", "Counter locked", 409, 2);
    QCOMPARE(f.post("/rest/v1/rpc/increment_memo_counter", QJsonObject()).json(), QJsonValue(7));
    QCOMPARE(f.post("/rest/v1/rpc/increment_memo_counter", QJsonObject()).status, 409);
    QCOMPARE(f.post("/rest/v1/rpc/increment_memo_counter", QJsonObject()).status, 409);

    // Writes of a named table fail; its reads and other tables go on.
    f.backend->clearInjections();
    const auto [uid, token] = f.signUp("w@example.com");
    // This write error also starts at the second write: H1 is stored with 201 and H2 is refused
    // with 503.
    f.backend->injectTableWriteError("cash_outin_history", "disk full", 503, 2);
    QCOMPARE(
        f.post("/rest/v1/cash_outin_history", QJsonObject { { "hist_id", "H1" }, { "history", "in" } }, token).status,
        201);
    const HttpAnswer refused
        = f.post("/rest/v1/cash_outin_history", QJsonObject { { "hist_id", "H2" }, { "history", "out" } }, token);
    QCOMPARE(refused.status, 503);
    QCOMPARE(refused.object().value("message").toString(), QString("disk full"));
    // Both the REST read and the backend's own rows show only H1, so the refused write left no row
    // behind.
    QCOMPARE(f.get("/rest/v1/cash_outin_history", token).array().size(), 1);
    QCOMPARE(f.backend->rows("cash_outin_history").size(), 1);

    f.backend->clearInjections();
    // The 200 ms delay applies only to this procedure, and the unrelated GET after it still gets
    // its 200.
    f.backend->injectDelay("increment_memo_counter", 200);
    // A delayed answer still comes, in order, on the same connection as a quick request after it.
    QCOMPARE(f.post("/rest/v1/rpc/increment_memo_counter", QJsonObject()).json(), QJsonValue(7));
    QCOMPARE(f.get("/rest/v1/global_item_dictionary").status, 200);
}

void TstLocalBackendCalls::handlerWritesReachRealtimeAndCallLogIsScrubbed()
{
    TestEnv env;
    BackendFixture f;
    const auto [uid, token] = f.signUp("a@example.com");
    f.backend->registerRpc("add_other_cost_record", [](CallContext& ctx, const QJsonObject& args) -> QJsonValue {
        // A handler that writes through ctx.store takes the same path as a REST insert: rowChanged
        // fires and realtime subscribers are told.
        const QJsonObject row = ctx.store->insertRow(
            "other_cost", { { "uid", ctx.uid }, { "amount", args.value("p_amount") }, { "hist_id", "H1" } });
        return row.value("hist_id");
    });
    // The spy is attached before the call so that it catches the one INSERT signal.
    QSignalSpy changed(f.backend.get(), &LocalBackend::rowChanged);
    RealtimeProbe probe(*f.backend);
    QVERIFY(probe.waitConnected());
    // The channel asks for INSERT changes on public.other_cost, the table the handler writes.
    probe.join("cost", { QJsonObject { { "event", "INSERT" }, { "schema", "public" }, { "table", "other_cost" } } },
               token);
    // Sign-up and join happen before this point, so after the clear the log holds only the rpc
    // below.
    f.backend->clearCallLog();

    const HttpAnswer a
        = f.post("/rest/v1/rpc/add_other_cost_record",
                 QJsonObject { { "p_amount", 250 },
                               { "p_password", "hunter22" },
                               { "nested", QJsonObject { { "password", "x" }, { "refresh_token", "y" } } } },
                 token);
    QCOMPARE(a.json(), QJsonValue("H1"));
    QCOMPARE(changed.size(), 1);
    // The second argument of rowChanged carries the kind of change.
    QCOMPARE(changed.at(0).at(1).toString(), QString("INSERT"));
    QVERIFY(!probe.waitFor([](const QJsonObject& fr) { return fr.value("event") == QLatin1String("postgres_changes"); })
                 .isEmpty());

    // Each record keeps the kind ("rpc"), the name, the caller's uid and a scrubbed copy of the
    // arguments.
    const QList<CallRecord> log = f.backend->callLog();
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].kind, QString("rpc"));
    QCOMPARE(log[0].name, QString("add_other_cost_record"));
    QCOMPARE(log[0].uid, uid);
    const QJsonObject args = log[0].args.toObject();
    QCOMPARE(args.value("p_amount"), QJsonValue(250));
    // The top-level p_password is dropped entirely. The nested object loses both its password and
    // refresh_token keys and comes out empty, while p_amount is kept.
    QVERIFY(!args.contains("p_password"));
    QCOMPARE(args.value("nested").toObject(), QJsonObject());
}

void TstLocalBackendCalls::commandLinePrintsAndSeedsDemoShop()
{
    TestEnv env;
    QTemporaryDir data;
    QProcess process;
    // Port 0 lets the system pick a free port, and the chosen address comes back on the "url"
    // line.
    process.start(QCoreApplication::applicationDirPath() + "/corvanta-local-backend",
                  { "--data", data.path(), "--port", "0", "--demo", "--demo-password", "shop-demo-1" });
    QVERIFY(process.waitForStarted());
    QMap<QString, QString> lines;
    QElapsedTimer timer;
    timer.start();
    // Reads lines until five distinct keys have arrived or 20 s have passed, waking at least every
    // 200 ms.
    while (lines.size() < 5 && timer.elapsed() < 20000) {
        process.waitForReadyRead(200);
        while (process.canReadLine()) {
            const QString line = QString::fromUtf8(process.readLine()).trimmed();
            const qsizetype colon = line.indexOf(": ");
            // Each line is split at its first ": ", so "demo password: shop-demo-1" is stored
            // under "demo password".
            lines.insert(line.left(colon), line.mid(colon + 2));
        }
    }
    // On failure, the message lists the keys that did arrive.
    QVERIFY2(lines.size() == 5, qPrintable(QStringList(lines.keys()).join(',')));
    QCOMPARE(lines.value("demo users"), QString("OWNER,USER2,USER3"));
    QVERIFY(lines.value("url").startsWith("http://127.0.0.1:"));
    QCOMPARE(lines.value("demo password"), QString("shop-demo-1"));
    QVERIFY(!lines.value("anon key").isEmpty());

    QNetworkAccessManager net;
    // Sends one request with the anon key as apikey and the given bearer token, then waits up to
    // 10 s. deleteLater only defers deletion, so the readAll after it still sees the reply.
    const auto call
        = [&](const QByteArray& method, const QString& path, const QByteArray& body, const QString& bearer) {
              QNetworkRequest request(QUrl(lines.value("url") + path));
              request.setRawHeader("apikey", lines.value("anon key").toLatin1());
              request.setRawHeader("Authorization", "Bearer " + bearer.toLatin1());
              request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
              QNetworkReply* reply = net.sendCustomRequest(request, method, body);
              QSignalSpy done(reply, &QNetworkReply::finished);
              done.wait(10000);
              reply->deleteLater();
              return QJsonDocument::fromJson(reply->readAll());
          };
    // A password grant with the printed demo e-mail and password returns the session that carries
    // the access token and the user id.
    const QJsonObject session
        = call("POST", "/auth/v1/token?grant_type=password",
               QJsonDocument(QJsonObject { { "email", lines.value("demo e-mail") }, { "password", "shop-demo-1" } })
                   .toJson(),
               lines.value("anon key"))
              .object();
    const QString token = session.value("access_token").toString();
    QVERIFY(!token.isEmpty());
    const QString uid = session.value("user").toObject().value("id").toString();

    const QJsonArray items = call("GET", "/rest/v1/all_client_data?select=item_id,htl,data", {}, token).array();
    QVERIFY(items.size() >= 40);
    int low = 0;
    int nearExpiry = 0;
    // The date sixty days from today, in yyyy-MM-dd form. That form sorts as text in date order,
    // so the plain string comparison below picks the dates before it.
    const QString soon = QDate::currentDate().addDays(60).toString("yyyy-MM-dd");
    for (const QJsonValue& v : items) {
        const QJsonObject item = v.toObject();
        const QJsonObject d = item.value("data").toObject();
        // Every seeded item's data object must hold all of these keys.
        for (const char* key : { "isr", "ans", "str", "bfs", "siz", "unt", "bbg", "bgn", "dpr", "sfx", "cdt", "hal",
                                 "min_sell", "locat", "cat", "barcode" })
            QVERIFY2(d.contains(key), key);
        // An item counts as low when htl is below hal; for example, htl 3 and hal 5 counts, and
        // htl 5 and hal 5 does not.
        low += item.value("htl").toDouble() < d.value("hal").toDouble() ? 1 : 0;
        nearExpiry += d.value("cdt").toString() < soon ? 1 : 0;
    }
    QVERIFY(low > 0);
    QVERIFY(nearExpiry > 0);
    const QJsonArray napa
        = call("GET", "/rest/v1/all_client_data?select=item_id&item_id=eq.napa500mgtablet10x10pcs", {}, token).array();
    QCOMPARE(napa.size(), 1);

    // Ordered by username, the three demo users start with OWNER, whose role is owner.
    const QJsonArray users
        = call("GET", "/rest/v1/control_logusers?select=username,role,active&order=username", {}, token).array();
    QCOMPARE(users.size(), 3);
    QCOMPARE(users.at(0).toObject().value("username").toString(), QString("OWNER"));
    QCOMPARE(users.at(0).toObject().value("role").toString(), QString("owner"));
    const QJsonArray cash
        = call("GET", "/rest/v1/client_payment_method?method_key=eq.cash&uid=eq." + uid, {}, token).array();
    QCOMPARE(cash.at(0).toObject().value("method_name").toString(), QString("Cash"));
    QCOMPARE(call("GET", "/rest/v1/control_client?select=uid", {}, token).array().size(), 1);

    process.terminate();
    QVERIFY(process.waitForFinished(5000));
}

// A second server on a folder another one serves is refused, naming the folder and the first one's process; once
// the first is killed, its folder starts again.
void TstLocalBackendCalls::oneServerADataFolder()
{
    // A server serves once it has printed its address.
    const auto serving = [](QProcess& server) {
        // Waits until one whole line can be read, or until 20 s pass with no new data. The
        // server's first line must be its "url: " line.
        while (!server.canReadLine() && server.waitForReadyRead(20000)) { }
        return server.readLine().startsWith("url: ");
    };
    TestEnv env;
    QTemporaryDir data;
    const QString exe = QCoreApplication::applicationDirPath() + "/corvanta-local-backend";
    QProcess first;
    first.start(exe, { "--data", data.path(), "--port", "0" });
    QVERIFY(first.waitForStarted());
    QVERIFY(serving(first));

    QProcess second;
    second.start(exe, { "--data", data.path(), "--port", "0" });
    // The second server must exit on its own with code 1. The refusal goes to standard error and
    // names the folder in native separators and the first server's process id; standard output
    // stays empty.
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitCode(), 1);
    const QString refusal = QString::fromUtf8(second.readAllStandardError());
    QVERIFY2(refusal.contains("the data folder " + QDir::toNativeSeparators(data.path()) + " is in use")
                 && refusal.contains(QString::number(first.processId())),
             qPrintable(refusal));
    QVERIFY(second.readAllStandardOutput().isEmpty());

    // --admin-upsert with no server on its port does not write the folder beside the running one either.
    QProcess upsert;
    // Port 1 has no server on it, and the command must fail with exit code 1.
    upsert.start(exe, { "--data", data.path(), "--port", "1", "--admin-upsert", "app_update_control", R"({"id":1})" });
    QVERIFY(upsert.waitForFinished(20000));
    QCOMPARE(upsert.exitCode(), 1);

    // kill rather than terminate, so the first server gets no clean shutdown, yet a new server on
    // the same folder must still start.
    first.kill();
    QVERIFY(first.waitForFinished(5000));
    QProcess again;
    again.start(exe, { "--data", data.path(), "--port", "0" });
    QVERIFY(again.waitForStarted());
    QVERIFY(serving(again));
    again.terminate();
    QVERIFY(again.waitForFinished(5000));
}

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstLocalBackendCalls)
#include "tst_local_backend_calls.moc"
