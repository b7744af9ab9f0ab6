/*
 * Tests the local backend's auth endpoints: sign-up, password and refresh grants, token expiry and
 * forgery, user lookup, logout, recovery, the anon key, secrets at rest, e-mail validation, rate
 * limits, hashing that runs beside other requests, and logout scope. Each slot makes its own
 * TestEnv and BackendFixture. Most checks go through the fixture's HTTP helpers (post, get, send)
 * and compare status codes and JSON error fields. Some slots call the backend directly to set up
 * or inspect state, through createUser, issueAccessToken, callLog and restart.
 */
#include "backend_fixture.h"
#include "test_env.h"

#include <QFile>
#include <QTest>

using namespace localbackend;

class TstLocalBackendAuth : public QObject
{
    Q_OBJECT

private slots:
    void signUpAnswersSessionAndRefusesSecondSignUp();
    void passwordGrantAndWrongPasswordMessage();
    void refreshRotatesAndReuseRevokesSession();
    void expiredOrForgedTokenIsRefused();
    void userLogoutAndRecover();
    void requestsWithoutTheAnonKeyAreRefused();
    void passwordsNeverStoredOrLoggedInClear();
    void emailInputLimits_data();
    void emailInputLimits();
    void attemptsAreLimitedPerEmailAndPerAddress();
    void wrongPasswordLoopsDoNotHoldUpOtherCallers();
    void signedOutTokenIsRefusedEverywhere();
};

void TstLocalBackendAuth::signUpAnswersSessionAndRefusesSecondSignUp()
{
    TestEnv env;
    BackendFixture f;
    // The e-mail is sent in mixed case and the answer's user carries it lowercased.
    const HttpAnswer a
        = f.post("/auth/v1/signup", QJsonObject { { "email", "Shop@Example.com" }, { "password", "secret-123" } });
    QCOMPARE(a.status, 200);
    const QJsonObject o = a.object();
    QCOMPARE(o.value("token_type").toString(), QString("bearer"));
    QCOMPARE(o.value("expires_in").toInt(), 3600);
    // expires_at is an absolute epoch-seconds time, so it must lie after now.
    QVERIFY(o.value("expires_at").toDouble() > QDateTime::currentSecsSinceEpoch());
    QVERIFY(!o.value("refresh_token").toString().isEmpty());
    QCOMPARE(o.value("user").toObject().value("email").toString(), QString("shop@example.com"));
    QVERIFY(!o.value("user").toObject().value("id").toString().isEmpty());

    // The same address again is refused with 422 even with another password; a three-character
    // password is refused with the same status.
    const HttpAnswer again
        = f.post("/auth/v1/signup", QJsonObject { { "email", "shop@example.com" }, { "password", "other-pass" } });
    QCOMPARE(again.status, 422);
    QCOMPARE(again.object().value("msg").toString(), QString("User already registered"));

    const HttpAnswer weak
        = f.post("/auth/v1/signup", QJsonObject { { "email", "x@example.com" }, { "password", "123" } });
    QCOMPARE(weak.status, 422);
}

void TstLocalBackendAuth::passwordGrantAndWrongPasswordMessage()
{
    TestEnv env;
    BackendFixture f;
    const QString uid = f.backend->createUser("owner@example.com", "right-pass");
    const HttpAnswer ok = f.post("/auth/v1/token?grant_type=password",
                                 QJsonObject { { "email", "owner@example.com" }, { "password", "right-pass" } });
    QCOMPARE(ok.status, 200);
    QCOMPARE(ok.object().value("user").toObject().value("id").toString(), uid);

    // A wrong password and an unknown address must produce the same status and identical error
    // fields.
    for (const auto& [email, password] : QList<QPair<QString, QString>> { { "owner@example.com", "wrong-pass" },
                                                                          { "nobody@example.com", "right-pass" } }) {
        const HttpAnswer bad = f.post("/auth/v1/token?grant_type=password",
                                      QJsonObject { { "email", email }, { "password", password } });
        QCOMPARE(bad.status, 400);
        QCOMPARE(bad.object().value("code").toInt(), 400);
        QCOMPARE(bad.object().value("error_code").toString(), QString("invalid_credentials"));
        QCOMPARE(bad.object().value("error").toString(), QString("invalid_grant"));
        QCOMPARE(bad.object().value("error_description").toString(), QString("Invalid login credentials"));
        QCOMPARE(bad.object().value("msg").toString(), QString("Invalid login credentials"));
    }
}

void TstLocalBackendAuth::refreshRotatesAndReuseRevokesSession()
{
    TestEnv env;
    BackendFixture f;
    f.backend->createUser("a@example.com", "secret-123");
    const QJsonObject first = f.post("/auth/v1/token?grant_type=password",
                                     QJsonObject { { "email", "a@example.com" }, { "password", "secret-123" } })
                                  .object();
    const QString r1 = first.value("refresh_token").toString();
    // A refresh grant answers a new refresh token different from the one it spent, plus a new
    // access token.
    const HttpAnswer second
        = f.post("/auth/v1/token?grant_type=refresh_token", QJsonObject { { "refresh_token", r1 } });
    QCOMPARE(second.status, 200);
    const QString r2 = second.object().value("refresh_token").toString();
    QVERIFY(r2 != r1);
    QVERIFY(!second.object().value("access_token").toString().isEmpty());

    // Reusing the spent token ends the session: the fresh token dies with it.
    const HttpAnswer reuse = f.post("/auth/v1/token?grant_type=refresh_token", QJsonObject { { "refresh_token", r1 } });
    QCOMPARE(reuse.status, 400);
    QCOMPARE(reuse.object().value("error").toString(), QString("invalid_grant"));
    QCOMPARE(reuse.object().value("error_description").toString(), QString("Invalid Refresh Token: Already Used"));
    const HttpAnswer after = f.post("/auth/v1/token?grant_type=refresh_token", QJsonObject { { "refresh_token", r2 } });
    QCOMPARE(after.status, 400);
    QCOMPARE(after.object().value("error").toString(), QString("invalid_grant"));

    // Tokens survive a restart of the server on the same folder.
    const QJsonObject other = f.post("/auth/v1/token?grant_type=password",
                                     QJsonObject { { "email", "a@example.com" }, { "password", "secret-123" } })
                                  .object();
    // restart reopens the same data folder, so a refresh token from a session made before it must
    // still be accepted.
    f.restart();
    const HttpAnswer restarted = f.post("/auth/v1/token?grant_type=refresh_token",
                                        QJsonObject { { "refresh_token", other.value("refresh_token").toString() } });
    QCOMPARE(restarted.status, 200);
}

void TstLocalBackendAuth::expiredOrForgedTokenIsRefused()
{
    TestEnv env;
    BackendFixture f;
    const QString uid = f.backend->createUser("a@example.com", "secret-123");
    // A negative lifetime makes a token that is already expired when issued.
    const QString expired = f.backend->issueAccessToken(uid, -5);
    const HttpAnswer a = f.get("/rest/v1/control_client?select=uid", expired);
    QCOMPARE(a.status, 401);
    QCOMPARE(a.object().value("message").toString(), QString("JWT expired"));

    QString forged = f.backend->issueAccessToken(uid, 600);
    forged.chop(2);
    forged += forged.endsWith('A') ? "BB" : "AA";
    QCOMPARE(f.get("/rest/v1/control_client?select=uid", forged).status, 401);
    // The user endpoint refuses the expired token with 403, while REST paths refuse it with 401.
    QCOMPARE(f.get("/auth/v1/user", expired).status, 403);
    // A freshly issued token for the same user gets 200, so the refusals above came from the
    // tokens themselves.
    QCOMPARE(f.get("/rest/v1/control_client?select=uid", f.backend->issueAccessToken(uid, 600)).status, 200);
}

void TstLocalBackendAuth::userLogoutAndRecover()
{
    TestEnv env;
    BackendFixture f;
    f.backend->createUser("a@example.com", "secret-123");
    const QJsonObject s = f.post("/auth/v1/token?grant_type=password",
                                 QJsonObject { { "email", "a@example.com" }, { "password", "secret-123" } })
                              .object();
    const QString access = s.value("access_token").toString();
    const HttpAnswer user = f.get("/auth/v1/user", access);
    QCOMPARE(user.status, 200);
    QCOMPARE(user.object().value("email").toString(), QString("a@example.com"));
    // With no bearer at all, the user endpoint answers 401.
    QCOMPARE(f.get("/auth/v1/user").status, 401);

    // After logout, the session's refresh token is refused with 400 and its access token with 403
    // on the user endpoint.
    QCOMPARE(f.post("/auth/v1/logout", QJsonObject(), access).status, 204);
    QCOMPARE(f.post("/auth/v1/token?grant_type=refresh_token",
                    QJsonObject { { "refresh_token", s.value("refresh_token").toString() } })
                 .status,
             400);
    QCOMPARE(f.get("/auth/v1/user", access).status, 403);

    // The log is cleared so that the recover request is its only record.
    f.backend->clearCallLog();
    const HttpAnswer recover
        = f.post("/auth/v1/recover?redirect_to=" + BackendFixture::enc("https://shop.example/reset?a=1&b=2"),
                 QJsonObject { { "email", "a@example.com" } });
    QCOMPARE(recover.status, 200);
    // The recover answer is an empty JSON object.
    QCOMPARE(recover.object(), QJsonObject());
    const QList<CallRecord> log = f.backend->callLog();
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].kind, QString("auth"));
    QCOMPARE(log[0].name, QString("recover"));
    QCOMPARE(log[0].args.toObject().value("email").toString(), QString("a@example.com"));
    QCOMPARE(log[0].args.toObject().value("redirect_to").toString(), QString("https://shop.example/reset?a=1&b=2"));
}

void TstLocalBackendAuth::requestsWithoutTheAnonKeyAreRefused()
{
    TestEnv env;
    BackendFixture f;
    // Refused cases: a request without the anon key, a wrong key on a REST path, and a wrong key
    // on the token endpoint, which must also carry the "Invalid API key" message.
    QCOMPARE(f.send("GET", "/rest/v1/control_client", {}, {}, {}, false).status, 401);
    QCOMPARE(f.send("GET", "/rest/v1/control_client", {}, {}, { { "apikey", "not-the-key" } }).status, 401);
    const HttpAnswer a = f.send("POST", "/auth/v1/token?grant_type=password", "{}", {}, { { "apikey", "x" } });
    QCOMPARE(a.status, 401);
    QCOMPARE(a.object().value("message").toString(), QString("Invalid API key"));
}

void TstLocalBackendAuth::passwordsNeverStoredOrLoggedInClear()
{
    TestEnv env;
    BackendFixture f;
    // An unusual password keeps the byte searches below from matching some unrelated text.
    const QString password = "very-unusual-pass-7731";
    f.signUp("a@example.com", password);
    f.post("/auth/v1/token?grant_type=password",
           QJsonObject { { "email", "a@example.com" }, { "password", password } });
    // No call record may have a password field or contain the password text anywhere in its
    // arguments.
    for (const CallRecord& r : f.backend->callLog()) {
        QVERIFY(!r.args.toObject().contains("password"));
        QVERIFY(!QJsonDocument(r.args.toObject()).toJson().contains(password.toUtf8()));
    }
    f.backend->stop();
    // Every file in the data folder is read as bytes, and its name is printed if it holds the
    // password.
    for (const QString& name : QDir(f.dataDir()).entryList(QDir::Files)) {
        QFile file(QDir(f.dataDir()).filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(!file.readAll().contains(password.toUtf8()), qPrintable(name));
        // No file may be readable by group or others.
        QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    }
}

void TstLocalBackendAuth::emailInputLimits_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<int>("signUpStatus");
    const QString domain = "@example.com";
    // The domain is twelve characters, so 242 'a's plus the domain make the 254 accepted; one more
    // character is refused.
    QTest::newRow("254 characters") << QString(254 - domain.size(), 'a') + domain << 200;
    QTest::newRow("255 characters") << QString(255 - domain.size(), 'a') + domain << 400;
    QTest::newRow("a megabyte") << QString(1024 * 1024, 'a') + domain << 400;
    QTest::newRow("nul") << QString("a") + QChar(0) + "b" + domain << 400;
    QTest::newRow("control character") << QString("a\u0001b") + domain << 400;
    QTest::newRow("line feed") << QString("a\nb") + domain << 400;
    // U+202E is a bidirectional control character and must be refused like the other control
    // characters.
    QTest::newRow("direction mark") << QString("a\u202eb") + domain << 400;
}

void TstLocalBackendAuth::emailInputLimits()
{
    QFETCH(QString, email);
    QFETCH(int, signUpStatus);
    TestEnv env;
    BackendFixture f;
    const HttpAnswer up = f.post("/auth/v1/signup", QJsonObject { { "email", email }, { "password", "secret-123" } });
    QCOMPARE(up.status, signUpStatus);
    const HttpAnswer in = f.post("/auth/v1/token?grant_type=password",
                                 QJsonObject { { "email", email }, { "password", "secret-123" } });
    // Sign-in answers 400 where sign-up was refused, and both then carry validation_failed instead
    // of invalid_credentials.
    QCOMPARE(in.status, signUpStatus == 200 ? 200 : 400);
    if (signUpStatus != 200) {
        QCOMPARE(up.object().value("error_code").toString(), QString("validation_failed"));
        QCOMPARE(in.object().value("error_code").toString(), QString("validation_failed"));
    }
}

void TstLocalBackendAuth::attemptsAreLimitedPerEmailAndPerAddress()
{
    TestEnv env;
    ServerLimits limits;
    limits.authAttemptsPerEmail = 3;
    limits.authAttemptsPerAddress = 8;
    limits.authWindowSeconds = 600;
    // Three attempts per e-mail and eight per client address, both counted over a 600-second
    // window.
    BackendFixture f(limits);
    f.backend->createUser("owner@example.com", "right-pass");
    const auto signIn = [&](const QString& email, const QString& password) {
        return f.post("/auth/v1/token?grant_type=password",
                      QJsonObject { { "email", email }, { "password", password } });
    };
    for (int i = 0; i < 3; ++i)
        QCOMPARE(signIn("owner@example.com", "wrong-pass").status, 400);
    // The e-mail address is spent: even the right password waits.
    for (const QString& password : { QString("wrong-pass"), QString("right-pass") }) {
        const HttpAnswer limited = signIn("owner@example.com", password);
        QCOMPARE(limited.status, 429);
        QCOMPARE(limited.object().value("code").toInt(), 429);
        QCOMPARE(limited.object().value("error_code").toString(), QString("over_request_rate_limit"));
        const int retry = limited.header("Retry-After").toInt();
        // Retry-After must be a positive number of seconds no longer than the window.
        QVERIFY2(retry > 0 && retry <= 600, limited.header("Retry-After").constData());
        // The user is told how long to wait, in the words the sign-in page shows.
        const QString message = limited.object().value("msg").toString();
        // The wait is given in whole minutes from 1 to 10, which fits a window of at most 600
        // seconds.
        QVERIFY2(message.startsWith("Request rate limit reached") && message.contains("Try again in")
                     && message.contains(QRegularExpression("\\b(10|[1-9]) minutes?\\b")),
                 qPrintable(message));
    }
    // Other addresses are not held up by it, until the client address has made 8 attempts
    // (refused ones are not counted).
    QCOMPARE(f.signUp("second@example.com").first.isEmpty(), false);
    QCOMPARE(signIn("second@example.com", "secret-123").status, 200);
    QCOMPARE(signIn("nobody@example.com", "secret-123").status, 400);
    QCOMPARE(signIn("second@example.com", "secret-123").status, 200);
    QCOMPARE(f.post("/auth/v1/signup", QJsonObject { { "email", "third@example.com" }, { "password", "secret-123" } })
                 .status,
             200);
    QCOMPARE(signIn("second@example.com", "secret-123").status, 429);
    QCOMPARE(f.post("/auth/v1/signup", QJsonObject { { "email", "fourth@example.com" }, { "password", "secret-123" } })
                 .status,
             429);
    // Reads are not counted.
    QVERIFY(f.answers());
}

void TstLocalBackendAuth::wrongPasswordLoopsDoNotHoldUpOtherCallers()
{
    TestEnv env;
    // Hashes slow enough that a sign-in is still being worked out while a read comes and goes.
    BackendFixture f(ServerLimits(), 400000);
    f.backend->createUser("owner@example.com", "right-pass");
    QNetworkAccessManager net;
    QList<QNetworkReply*> signIns;
    // Four wrong-password sign-ins, two for the known user and two for unknown addresses, are
    // posted without waiting, so they overlap on the server.
    for (const QString email :
         { "owner@example.com", "nobody@example.com", "owner@example.com", "nobody2@example.com" }) {
        QNetworkRequest request(QUrl(f.backend->url() + "/auth/v1/token?grant_type=password"));
        request.setRawHeader("apikey", f.backend->anonKey().toLatin1());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        signIns.append(net.post(request,
                                QJsonDocument(QJsonObject { { "email", email }, { "password", "wrong-pass" } })
                                    .toJson(QJsonDocument::Compact)));
    }
    // Clearing drops any earlier records, so the wait below reaches four only through these
    // sign-ins.
    f.backend->clearCallLog();
    // Every sign-in has reached the server before the read is sent.
    QTRY_COMPARE_WITH_TIMEOUT(f.backend->callLog().size(), 4, 10000);
    // The read must be answered while all four sign-ins are still open; otherwise the slot fails
    // with the message below.
    QVERIFY(f.answers());
    for (QNetworkReply* reply : signIns)
        QVERIFY2(!reply->isFinished(), "a sign-in was answered before the read: hashing held the event loop");
    // Unknown e-mails are worked out like known ones: all four end alike.
    for (QNetworkReply* reply : signIns) {
        // Each reply gets up to sixty seconds, and all four must end as invalid_credentials
        // whether or not the address exists.
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 60000);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 400);
        QCOMPARE(QJsonDocument::fromJson(reply->readAll()).object().value("error_code").toString(),
                 QString("invalid_credentials"));
        reply->deleteLater();
    }
}

void TstLocalBackendAuth::signedOutTokenIsRefusedEverywhere()
{
    TestEnv env;
    BackendFixture f;
    f.backend->createUser("a@example.com", "secret-123");
    const auto signIn = [&] {
        return f
            .post("/auth/v1/token?grant_type=password",
                  QJsonObject { { "email", "a@example.com" }, { "password", "secret-123" } })
            .object()
            .value("access_token")
            .toString();
    };
    // Two sign-ins of one user make two separate sessions, standing for two devices.
    const QString access = signIn();
    const QString otherDevice = signIn();
    QCOMPARE(f.get("/rest/v1/control_client?select=uid", access).status, 200);
    QCOMPARE(f.post("/auth/v1/logout", QJsonObject(), access).status, 204);

    // After logout the access token is refused on REST (401 with code PGRST301), on procedure
    // calls and on functions, and with 403 on the user endpoint.
    const HttpAnswer rest = f.get("/rest/v1/control_client?select=uid", access);
    QCOMPARE(rest.status, 401);
    QCOMPARE(rest.object().value("code").toString(), QString("PGRST301"));
    QCOMPARE(f.post("/rest/v1/rpc/check_owner_role", QJsonObject(), access).status, 401);
    QCOMPARE(f.post("/functions/v1/anything", QJsonObject(), access).status, 401);
    QCOMPARE(f.get("/auth/v1/user", access).status, 403);
    // Only that session ended.
    QCOMPARE(f.get("/rest/v1/control_client?select=uid", otherDevice).status, 200);
    // A logout with scope=global also ends the session it was called from, so otherDevice is then
    // refused.
    QCOMPARE(f.post("/auth/v1/logout?scope=global", QJsonObject(), otherDevice).status, 204);
    QCOMPARE(f.get("/rest/v1/control_client?select=uid", otherDevice).status, 401);
}

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstLocalBackendAuth)
#include "tst_local_backend_auth.moc"
