// The settings shell's owner check over the client and the store it is built with.

#include "client_backend_fixture.h"

#include "services/settings_role_check.h"
#include "utils/local_session.h"

#include <QtTest>

class TstSettingsRoleCheck : public QObject
{
    Q_OBJECT

private slots:
    // Owner checks go to the check's own client and use the record from the check's own store.
    void asksItsClientForTheRecordInItsStore();
    // A missing client or store gives false without asking the backend.
    void withoutClientOrStoreNothingIsAskedAndNoOneIsOwner();
};

// The record is read from the check's own store and the question goes to the check's own client, whatever the
// program's shared client and store hold.
void TstSettingsRoleCheck::asksItsClientForTheRecordInItsStore()
{
    ClientBackendFixture fx;
    SupabaseClient* client = fx.client();
    const QString uid = fx.signedIn(client);
    QJsonObject seen;
    // The handler records each request and returns a padded, mixed-case owner role only for
    // username OWNER, which the check must still accept.
    fx.server->registerFunction("check_owner_role", [&seen](auto&, const QJsonObject& args) -> QJsonValue {
        seen = args;
        return QJsonObject { { "status", "ok" },
                             { "role", args.value("username") == "OWNER" ? " Owner " : "cashier" } };
    });
    Preferences prefs(fx.env.path() + "/session.json");
    // Writes a session record with username OWNER into the store given to the check.
    QVERIFY(LocalSession::saveNow(prefs, uid, "key", "OWNER", "shop@example.com", "token"));
    SettingsRoleCheck check(client, &prefs);
    QVERIFY(QCoro::waitFor(check.loadIsOwner()));
    // The request must carry exactly the signed-in uid and the username from the store.
    QCOMPARE(seen, (QJsonObject { { "uid", uid }, { "username", "OWNER" } }));

    // Overwriting the record under the same check changes the username asked about, so the record
    // is read again on every call.
    QVERIFY(LocalSession::saveNow(prefs, uid, "key", "USER2", "shop@example.com", "token"));
    QVERIFY(!QCoro::waitFor(check.loadIsOwner()));
    QCOMPARE(seen.value("username").toString(), QString("USER2"));
}

void TstSettingsRoleCheck::withoutClientOrStoreNothingIsAskedAndNoOneIsOwner()
{
    ClientBackendFixture fx;
    SupabaseClient* client = fx.client();
    const QString uid = fx.signedIn(client);
    int asked = 0;
    fx.server->registerFunction("check_owner_role", [&asked](auto&, const QJsonObject&) -> QJsonValue {
        ++asked;
        return QJsonObject { { "status", "ok" }, { "role", "owner" } };
    });
    Preferences prefs(fx.env.path() + "/session.json");
    QVERIFY(LocalSession::saveNow(prefs, uid, "key", "OWNER", "shop@example.com", "token"));

    SettingsRoleCheck noClient(nullptr, &prefs);
    QVERIFY(!QCoro::waitFor(noClient.loadIsOwner()));
    // Each check lacks one input and must return false.
    SettingsRoleCheck noStore(client, nullptr);
    QVERIFY(!QCoro::waitFor(noStore.loadIsOwner()));
    // A count of zero shows neither check reached the backend.
    QCOMPARE(asked, 0);
}

#include "test_main.h"
CORVANTA_TEST_MAIN(TstSettingsRoleCheck)
#include "tst_settings_role_check.moc"
