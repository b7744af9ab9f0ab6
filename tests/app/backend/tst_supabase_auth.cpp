/*
 * Tests SupabaseAuth against the fixture's local backend: sign-up, sign-in, sign-out, restoring a
 * stored session in a new client, token refresh, and where the configured client takes its
 * address. The session is kept as compact JSON under storageKey in a Preferences file. Clients
 * created with the same name, such as "shared", read the same file, so one client's sign-in is
 * what the next client restores. expireStoredSoon edits expires_at in that file to make a refresh
 * due, and stored reads the file back to check what a later start would find. authTokenCalls
 * counts token requests made after clearCallLog.
 */
#include "client_backend_fixture.h"

#include <QDateTime>

class TstSupabaseAuth : public QObject
{
    Q_OBJECT

    // Moves the stored session's expiry so that the next reader sees it about to lapse.
    static void expireStoredSoon(Preferences& prefs, const QString& key, qint64 secondsLeft)
    {
        // A missing key gives an empty object, so only expires_at would then be written.
        QJsonObject o = QJsonDocument::fromJson(prefs.getString(key).value_or(QString()).toUtf8()).object();
        // Seconds since the epoch, e.g. 30 makes the session lapse half a minute from now.
        o["expires_at"] = QDateTime::currentSecsSinceEpoch() + secondsLeft;
        prefs.setString(key, QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    }

    static QJsonObject stored(const QString& path, const QString& key)
    {
        // Opens its own Preferences on the path, so it reads the file as written, not a client's
        // copy.
        Preferences prefs(path);
        return QJsonDocument::fromJson(prefs.getString(key).value_or(QString()).toUtf8()).object();
    }

private slots:
    void signUpThenSignInStoresTheSession()
    {
        ClientBackendFixture f;
        SupabaseClient* c = f.client();
        QSignalSpy signedIn(&c->auth(), &backend::SupabaseAuth::signedIn);

        const auto up = awaitOk(c->auth().signUp("new@example.com", "first-pass-9"));
        QVERIFY(!up.userId.isEmpty());

        // Signing out first means the sign-in below starts with no session.
        awaitOk(c->auth().signOut());
        QVERIFY(!c->auth().currentSession());

        const auto in = awaitOk(c->auth().signInWithPassword("new@example.com", "first-pass-9"));
        QCOMPARE(in.userId, up.userId);
        QCOMPARE(in.email, QStringLiteral("new@example.com"));
        QCOMPARE(c->auth().currentUserId(), up.userId);
        // A new session must have more than a minute left.
        QVERIFY(in.expiresAt > QDateTime::currentSecsSinceEpoch() + 60);
        QVERIFY(signedIn.count() >= 1);

        QCOMPARE(c->auth().storageKey(), QStringLiteral("sb-127-auth-token"));
        // The stored session holds the same tokens and user id the sign-in returned.
        const QJsonObject s = stored(f.env.path() + "/prefs.json", c->auth().storageKey());
        QCOMPARE(s.value("access_token").toString(), in.accessToken);
        QCOMPARE(s.value("refresh_token").toString(), in.refreshToken);
        QCOMPARE(s.value("user").toObject().value("id").toString(), up.userId);
    }

    void wrongPasswordGivesTheServersMessage()
    {
        ClientBackendFixture f;
        SupabaseClient* c = f.client();
        // The account is created on the server directly, so only the sign-in goes through the
        // client.
        f.server->createUser("shop@example.com", "right-pass-1");
        const BackendError e = failureOf(c->auth().signInWithPassword("shop@example.com", "wrong-pass"));
        QCOMPARE(e.message(), QStringLiteral("Invalid login credentials"));
        // The server's status for bad credentials may be 400 or 422; both are accepted.
        QVERIFY(e.httpStatus() == 400 || e.httpStatus() == 422);
        QVERIFY(!c->auth().currentSession());
        // A failed sign-in leaves nothing stored.
        QVERIFY(!Preferences(f.env.path() + "/prefs.json").contains(c->auth().storageKey()));
    }

    void newClientRestoresAndRefreshesTheSession()
    {
        ClientBackendFixture f;
        SupabaseClient* first = f.client("shared");
        const QString uid = f.signedIn(first);
        // A copy, taken before the second client refreshes the shared session.
        const auto before = *first->auth().currentSession();

        Preferences prefs(f.env.path() + "/shared.json");
        // With 30 s left, the next restore has to refresh the session.
        expireStoredSoon(prefs, first->auth().storageKey(), 30);

        // Clearing here means only the second client's refresh is counted.
        f.server->clearCallLog();
        SupabaseClient* second = f.client("shared");
        // The stored session is loaded when the client is created, before restoreSession runs.
        QVERIFY(second->auth().currentSession()); // known before the refresh, for the first screen
        awaitOk(second->auth().restoreSession());

        const auto after = second->auth().currentSession();
        QVERIFY(after);
        QCOMPARE(after->userId, uid);
        // The refresh rotated the refresh token.
        QVERIFY(after->refreshToken != before.refreshToken);
        QVERIFY(after->expiresAt > QDateTime::currentSecsSinceEpoch() + 60);
        QCOMPARE(f.authTokenCalls(), 1);
        // The rotated pair is what the next start will read.
        QCOMPARE(stored(f.env.path() + "/shared.json", second->auth().storageKey()).value("refresh_token").toString(),
                 after->refreshToken);

        // And the refreshed token works.
        const auto rows = awaitOk(second->from("all_client_data").select().eq("owner_uid", uid).execute());
        // The query succeeds with the refreshed token; the account owns no items yet.
        QCOMPARE(rows.size(), 0);
    }

    void restoreKeepsSessionOfflineAndDropsARefusedOne()
    {
        ClientBackendFixture f;
        SupabaseClient* first = f.client("shared");
        f.signedIn(first);
        const QString key = first->auth().storageKey();
        Preferences prefs(f.env.path() + "/shared.json");
        expireStoredSoon(prefs, key, 30);

        // Offline start: the session must survive.
        f.server->setOffline(true);
        SupabaseClient* offline = f.client("shared");
        awaitOk(offline->auth().restoreSession());
        QVERIFY(offline->auth().currentSession());
        // Reloads so the check sees what the client left in the file.
        prefs.reload();
        QVERIFY(prefs.contains(key));
        f.server->setOffline(false);

        // A refresh token the server refuses ends the session.
        prefs.reload();
        // The key is known to be present here, as checked above, so the optional is dereferenced
        // directly.
        QJsonObject o = QJsonDocument::fromJson(prefs.getString(key)->toUtf8()).object();
        o["refresh_token"] = "not-a-valid-token";
        prefs.setString(key, QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
        SupabaseClient* refused = f.client("shared");
        QSignalSpy signedOut(&refused->auth(), &backend::SupabaseAuth::signedOut);
        // A refused refresh still resolves without error, but it ends the session: signedOut is
        // emitted once and the stored entry is removed.
        awaitOk(refused->auth().restoreSession());
        QVERIFY(!refused->auth().currentSession());
        QCOMPARE(signedOut.count(), 1);
        prefs.reload();
        QVERIFY(!prefs.contains(key));
    }

    void concurrentTokenRequestsShareOneRefresh()
    {
        ClientBackendFixture f;
        SupabaseClient* first = f.client("shared");
        f.signedIn(first);
        Preferences prefs(f.env.path() + "/shared.json");
        expireStoredSoon(prefs, first->auth().storageKey(), 30);

        SupabaseClient* c = f.client("shared");
        f.server->clearCallLog();
        // Three token requests are started before any is awaited; all must share one refresh and
        // end with the same access token.
        auto a = c->auth().accessToken();
        auto b = c->auth().accessToken();
        auto forced = c->auth().refreshSession();
        const QString tokenA = awaitOk(std::move(a));
        const QString tokenB = awaitOk(std::move(b));
        const auto session = awaitOk(std::move(forced));
        QCOMPARE(f.authTokenCalls(), 1);
        QCOMPARE(tokenA, tokenB);
        QCOMPARE(tokenA, session.accessToken);
        QCOMPARE(c->auth().currentSession()->accessToken, tokenA);
    }

    void signOutForgetsTheSessionEvenWhenTheServerIsDown()
    {
        ClientBackendFixture f;
        SupabaseClient* c = f.client();
        f.signedIn(c);
        f.server->setOffline(true);
        // Signing out offline still resolves and still forgets the session locally.
        awaitOk(c->auth().signOut());
        QVERIFY(!c->auth().currentSession());
        QVERIFY(!Preferences(f.env.path() + "/prefs.json").contains(c->auth().storageKey()));
    }

    void configuredClientTakesItsAddressFromTheEnvironment()
    {
        TestEnv env;
        Preferences prefs(env.path() + "/p.json");
        // The trailing slash is dropped in url().
        qputenv("CORVANTA_BACKEND_URL", "http://127.0.0.2:5999/");
        qputenv("CORVANTA_ANON_KEY", "key-from-env");
        // The unique_ptr owns the returned client.
        const std::unique_ptr<SupabaseClient> configured(backend::createConfiguredClient(&prefs));
        QCOMPARE(configured->url(), QStringLiteral("http://127.0.0.2:5999"));
        QCOMPARE(configured->anonKey(), QStringLiteral("key-from-env"));
        QCOMPARE(configured->preferences(), &prefs);

        // A blank value counts as unset: the build's own address.
        qputenv("CORVANTA_BACKEND_URL", "  ");
        const std::unique_ptr<SupabaseClient> blank(backend::createConfiguredClient(&prefs));
        // Unsetting both variables keeps them from reaching other tests in this process.
        qunsetenv("CORVANTA_BACKEND_URL");
        qunsetenv("CORVANTA_ANON_KEY");
        const std::unique_ptr<SupabaseClient> built(backend::createConfiguredClient(&prefs));
        QVERIFY(!built->url().trimmed().isEmpty());
        QCOMPARE(blank->url(), built->url());
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstSupabaseAuth)
#include "tst_supabase_auth.moc"
