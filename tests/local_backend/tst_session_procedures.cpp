// The session handlers of the local backend through the program's own client.

#include "session_fixture.h"

#include <QtTest>

class TstSessionProcedures : public QObject
{
    Q_OBJECT
    TestEnv m_processEnv;

private slots:
    void oneLiveSessionPerUserName();
    void unknownNamesAndOtherAccounts();
    void controlInitKeepsTheShop();
    void cleanSignOutFreesTheUserName();
    void deactivatedUserKeepsTheSessionForTheAccessCheck();
};

namespace {

QString checkSession(SupabaseClient* c, const QString& uid, const QString& user, const QString& session)
{
    return awaitOk(c->rpc("check_login_session",
                          QJsonObject { { "p_uid", uid }, { "p_username", user }, { "p_session", session } }))
        .toString();
}

} // namespace

void TstSessionProcedures::oneLiveSessionPerUserName()
{
    SessionFixture f;
    const QJsonObject first = f.signInAs(f.main, " user2", false);
    QCOMPARE(first.value("status").toString(), QStringLiteral("ok"));
    QCOMPARE(first.value("username").toString(), QStringLiteral("USER2")); // the backend's spelling
    const QString token = first.value("session").toString();
    QVERIFY(token.size() >= 32);
    QCOMPARE(checkSession(f.main, f.shop.uid, "USER2", token), QStringLiteral("staylogin"));
    QCOMPARE(checkSession(f.main, f.shop.uid, "USER2", token + "x"), QStringLiteral("logout"));

    // The stored row holds no token, only what proves it.
    const QJsonObject row
        = f.server->rows("control_logusers", { { "uid", f.shop.uid }, { "username", "USER2" } }).first().toObject();
    QVERIFY(!QJsonDocument(row).toJson().contains(token.toUtf8()));

    SupabaseClient* other = f.client("other");
    QSignalSpy rowChanges(f.server.get(), &localbackend::LocalBackend::rowChanged);
    QCOMPARE(f.signInAs(other, "USER2", false).value("status").toString(), QStringLiteral("confirm"));
    QCOMPARE(rowChanges.size(), 0);
    QCOMPARE(checkSession(f.main, f.shop.uid, "USER2", token), QStringLiteral("staylogin"));

    const QJsonObject taken = f.signInAs(other, "USER2", true);
    QCOMPARE(taken.value("status").toString(), QStringLiteral("ok"));
    QCOMPARE(rowChanges.size(), 1);
    QCOMPARE(rowChanges.first().at(0).toString(), QStringLiteral("control_logusers"));
    QCOMPARE(checkSession(f.main, f.shop.uid, "USER2", token), QStringLiteral("logout"));
    QCOMPARE(checkSession(other, f.shop.uid, "USER2", taken.value("session").toString()), QStringLiteral("staylogin"));
    // Another staff user of the account is not affected.
    QCOMPARE(f.signInAs(other, "USER3", false).value("status").toString(), QStringLiteral("ok"));
}

void TstSessionProcedures::unknownNamesAndOtherAccounts()
{
    SessionFixture f;
    const QJsonObject unknown = f.signInAs(f.main, "Stranger", false);
    QCOMPARE(unknown.value("status").toString(), QStringLiteral("denied"));
    QCOMPARE(unknown.value("reason").toString(), QStringLiteral("User not found"));

    f.server->updateRows("control_logusers", { { "uid", f.shop.uid }, { "username", "USER3" } },
                         { { "active", false } });
    QCOMPARE(f.signInAs(f.main, "USER3", false).value("status").toString(), QStringLiteral("denied"));

    // Another account may neither ask for this account's users nor keep its sessions.
    const QJsonObject mine = f.signInAs(f.main, "USER2", false);
    SupabaseClient* stranger = f.client("stranger");
    f.signedIn(stranger, "other@shop.example");
    const BackendError refused = failureOf(stranger->invokeFunction(
        "login_user_check", QJsonObject { { "uid", f.shop.uid }, { "username", "USER2" }, { "force", true } }));
    QCOMPARE(refused.httpStatus(), 403);
    QCOMPARE(checkSession(stranger, f.shop.uid, "USER2", mine.value("session").toString()), QStringLiteral("logout"));
}

void TstSessionProcedures::controlInitKeepsTheShop()
{
    SessionFixture f;
    SupabaseClient* c = f.client("new");
    const QString uid = f.signedIn(c, "fresh@shop.example");
    awaitOk(c->invokeFunction("control_init",
                              QJsonObject { { "uid", uid },
                                            { "device", "pc" },
                                            { "pharmacy_name", "Sweet" },
                                            { "business_category", "Bakery" },
                                            { "email", "fresh@shop.example" } }));
    awaitOk(c->invokeFunction("control_init", QJsonObject { { "uid", uid }, { "device", "pc" } })); // at sign-in
    const QJsonObject client = f.server->rows("control_client", { { "uid", uid } }).first().toObject();
    QCOMPARE(client.value("pplan").toObject().value("extra4").toString(), QStringLiteral("Sweet"));
    QCOMPARE(client.value("pplan").toObject().value("extra6").toString(), QStringLiteral("Bakery"));
    QCOMPARE(client.value("email").toString(), QStringLiteral("fresh@shop.example"));

    // A new shop's first user names join without a role until an owner is assigned.
    const QJsonObject answer
        = SupabaseClient::asObject(awaitOk(c->invokeFunction("login_user_check",
                                                             QJsonObject { { "uid", uid },
                                                                           { "email", "fresh@shop.example" },
                                                                           { "device", "pc" },
                                                                           { "username", "Karim" },
                                                                           { "force", false } })));
    QCOMPARE(answer.value("status").toString(), QStringLiteral("ok"));
    const QJsonObject row
        = f.server->rows("control_logusers", { { "uid", uid }, { "username", "Karim" } }).first().toObject();
    QCOMPARE(row.value("role").toString(), QString());
    QCOMPARE(row.value("user_key").toString(), answer.value("user_key").toString());

    // Once the shop has staff, a staff user's own call renames neither the shop nor its e-mail.
    awaitOk(c->invokeFunction("control_init",
                              QJsonObject { { "uid", uid },
                                            { "device", "pc" },
                                            { "pharmacy_name", "Renamed" },
                                            { "business_category", "Other" },
                                            { "email", "someone@else.example" } },
                              0, { { "x-staff-session", answer.value("session").toString().toUtf8() } }));
    const QJsonObject kept = f.server->rows("control_client", { { "uid", uid } }).first().toObject();
    QCOMPARE(kept.value("pplan").toObject().value("extra4").toString(), QStringLiteral("Sweet"));
    QCOMPARE(kept.value("pplan").toObject().value("extra6").toString(), QStringLiteral("Bakery"));
    QCOMPARE(kept.value("email").toString(), QStringLiteral("fresh@shop.example"));
}

void TstSessionProcedures::cleanSignOutFreesTheUserName()
{
    SessionFixture f;
    const QString firstToken = f.signInAs(f.main, "USER2", false).value("session").toString();
    awaitOk(f.main->auth().signOut());

    // The same machine (or any other) signs in again after a clean sign-out: no take-over question.
    SupabaseClient* other = f.client("other");
    const QJsonObject again = f.signInAs(other, "USER2", false);
    QCOMPARE(again.value("status").toString(), QStringLiteral("ok"));
    const QString token = again.value("session").toString();
    // The signed-out session's token is over for good.
    QCOMPARE(checkSession(other, f.shop.uid, "USER2", firstToken), QStringLiteral("logout"));
    QCOMPARE(checkSession(other, f.shop.uid, "USER2", token), QStringLiteral("staylogin"));

    // A real second login while that machine stays signed in still asks.
    QCOMPARE(f.signInAs(f.main, "USER2", false).value("status").toString(), QStringLiteral("confirm"));

    // The holder signs in again on its own machine (as the password check does), then signs out: still free.
    awaitOk(other->auth().signInWithPassword(f.shop.email, f.shop.password));
    QCOMPARE(checkSession(other, f.shop.uid, "USER2", token), QStringLiteral("staylogin"));
    awaitOk(other->auth().signOut());
    QCOMPARE(f.signInAs(f.main, "USER2", false).value("status").toString(), QStringLiteral("ok"));

    // A machine whose session was taken over signs out: the new holder keeps the user name.
    const QJsonObject holder = f.signInAs(other, "USER2", true);
    QCOMPARE(holder.value("status").toString(), QStringLiteral("ok"));
    awaitOk(f.main->auth().signOut());
    QCOMPARE(checkSession(other, f.shop.uid, "USER2", holder.value("session").toString()), QStringLiteral("staylogin"));
    SupabaseClient* third = f.client("third");
    QCOMPARE(f.signInAs(third, "USER2", false).value("status").toString(), QStringLiteral("confirm"));
}

void TstSessionProcedures::deactivatedUserKeepsTheSessionForTheAccessCheck()
{
    SessionFixture f;
    const QString token = f.signInAs(f.main, "USER3", false).value("session").toString();
    f.server->updateRows("control_logusers", { { "uid", f.shop.uid }, { "username", "USER3" } },
                         { { "active", false } });

    // The session stays, so the access check can say why the account cannot be used.
    QCOMPARE(checkSession(f.main, f.shop.uid, "USER3", token), QStringLiteral("staylogin"));
    const QJsonObject access = SupabaseClient::asObject(awaitOk(
        f.main->invokeFunction("check_owner_role", QJsonObject { { "uid", f.shop.uid }, { "username", "USER3" } })));
    QCOMPARE(access.value("status").toString(), QStringLiteral("inactive"));

    // Signing in as the deactivated user is refused with the reason.
    SupabaseClient* other = f.client("other");
    const QJsonObject refused = f.signInAs(other, "USER3", true);
    QCOMPARE(refused.value("status").toString(), QStringLiteral("denied"));
    QCOMPARE(refused.value("reason").toString(), QStringLiteral("This user has been deactivated"));
}

#include "test_main.h"
CORVANTA_TEST_MAIN(TstSessionProcedures)
#include "tst_session_procedures.moc"
