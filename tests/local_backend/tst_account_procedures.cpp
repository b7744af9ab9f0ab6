// Accounts, staff users and payment methods on the local backend, called through the program's own client the
// way a modified client could: owner-only changes need the staff session of the account's active owner.

#include "message_log_capture.h"
#include "session_fixture.h"

#include "common/sqlite_db.h"
#include "local_backend/local_store.h"

#include <QtTest>

namespace {

// Builds the x-staff-session header that carries a staff session token. The header is built even
// for an empty token.
backend::RequestHeaders staffHeader(const QString& token)
{
    return { { "x-staff-session", token.toUtf8() } };
}

// Invokes a server function with the staff header and expects the call itself to succeed. Refusals
// such as owner_blocked therefore come back here as a status field in the returned object.
// Refusals sent as HTTP errors must be caught with failureOf instead.
QJsonObject call(SupabaseClient* c, const QString& function, const QJsonObject& body, const QString& token)
{
    return SupabaseClient::asObject(awaitOk(c->invokeFunction(function, body, 0, staffHeader(token))));
}

// Calls add_client_payment_method for uid with the staff header. The status in the answer reads
// ok, duplicate or owner_blocked.
QJsonObject addMethod(SupabaseClient* c, const QString& uid, const QString& name, const QString& token)
{
    return SupabaseClient::asObject(
        awaitOk(c->rpc("add_client_payment_method", QJsonObject { { "p_uid", uid }, { "p_method_name", name } }, 0,
                       staffHeader(token))));
}

} // namespace

// Each slot builds its own SessionFixture, so no server state carries over from one test to the
// next.
class TstAccountProcedures : public QObject
{
    Q_OBJECT
    TestEnv m_processEnv;

private slots:
    void ownerChangesNeedTheOwnersStaffSession_data();
    void ownerChangesNeedTheOwnersStaffSession();
    void ownerEditsUsers();
    void ownerAddsAnAccountToTheGroup();
    void paymentMethodsByName();
    void otherAccountsAreRefused();
    void theHeaderIsNeverLogged();
    void deleteAllIsAllOrNothing();
    void deleteAllKeepsTheMemoCounter();
    void deleteAllNeedsTheOwner();
    void firstOwnerOnlyWhileThereIsNone();
};

namespace {

// The tables whose rows delete_all_account_data is checked against, listed in alphabetical order.
// The counts and the fill below walk them in this order.
const QStringList kBusinessTables { "all_client_data",    "cash_outin",         "cash_outin_history",  "cli_company",
                                    "cli_invoice",        "customer_due",       "daily_other_record",  "day_item_sell",
                                    "employee",           "employee_history",   "item_amount_history", "lfst_item_sell",
                                    "month_item_sell",    "month_other_record", "other_cost",          "sell_history",
                                    "total_other_record", "year_other_record" };

// Tables name their owner column differently, so the column is chosen by name. cli_company gives
// won_uid, sell_history gives woner_uid, and cash_outin_history matches the cash_ prefix and gives
// uid. employee_history matches employee and also gives uid, and any table not named gives
// owner_uid.
QString ownerColumn(const QString& table)
{
    if (table == "cli_company" || table == "cli_invoice" || table == "item_amount_history")
        return "won_uid";
    if (table == "sell_history")
        return "woner_uid";
    if (table.startsWith("cash_") || table == "customer_due" || table.startsWith("employee") || table == "other_cost")
        return "uid";
    return "owner_uid";
}

// Counts each business table's rows owned by uid, keyed by table name, so a before and an after
// snapshot can be compared whole with one QCOMPARE.
QMap<QString, int> counts(LocalBackend& server, const QString& uid)
{
    QMap<QString, int> out;
    for (const QString& t : kBusinessTables)
        out[t] = server.rows(t, { { ownerColumn(t), uid } }).size();
    return out;
}

// One row in every business table, so that a deletion shows in each.
void fillEveryTable(LocalBackend& server, const QString& uid)
{
    for (const QString& t : kBusinessTables) {
        // Only a table with no row for uid gets one. Tables that already hold rows keep them, and
        // a second call adds nothing.
        if (server.rows(t, { { ownerColumn(t), uid } }).isEmpty()) {
            QJsonObject row { { ownerColumn(t), uid } };
            // The *_other_record tables are given chart and record_date columns in addition to the
            // owner.
            if (t.endsWith("_other_record"))
                row = QJsonObject { { ownerColumn(t), uid }, { "chart", "sell" }, { "record_date", "2026-01-01" } };
            // Extra columns are merged into the row for the tables listed here. Other tables get
            // none, because value returns an empty object for a missing key.
            const QHash<QString, QJsonObject> keys {
                { "all_client_data", { { "item_id", "i-1" } } },
                { "cash_outin", { { "pid", "p-1" } } },
                { "cli_company", { { "comid", "c-1" } } },
                { "month_item_sell", { { "sell_month", "2026-01" }, { "item_id", "i-1" } } },
                { "lfst_item_sell", { { "sell_lfst", "l" }, { "item_id", "i-1" } } },
                { "customer_due", { { "customer", "Rahim" }, { "mobile", "01700000000" } } },
                { "sell_history", { { "memo_id", "m-1" }, { "history_id", "h-1" } } },
                { "employee", { { "emp_id", "e-1" } } },
            };
            const QJsonObject extra = keys.value(t);
            for (auto it = extra.begin(); it != extra.end(); ++it)
                row.insert(it.key(), it.value());
            // A failed insert stops the whole run and names the table, since every later count
            // assumes that each table holds a row.
            try {
                server.upsertRow(t, row);
            } catch (const std::exception& e) {
                qFatal("%s: %s", qPrintable(t), e.what());
            }
        }
    }
}

// Calls delete_all_account_data for uid with the staff header. A missing owner comes back as a
// status in the answer, while another account's uid fails outright.
QJsonValue deleteAll(SupabaseClient* c, const QString& uid, const QString& token)
{
    return awaitOk(c->rpc("delete_all_account_data", QJsonObject { { "p_uid", uid } }, 0, staffHeader(token)));
}

// Calls increment_memo_counter for uid and returns the number it answers, as a double.
double nextMemoNumber(SupabaseClient* c, const QString& uid)
{
    return awaitOk(c->rpc("increment_memo_counter", QJsonObject { { "p_owner_uid", uid } })).toDouble();
}

} // namespace

void TstAccountProcedures::deleteAllIsAllOrNothing()
{
    SessionFixture f;
    const QString owner = f.signInAs(f.main, "OWNER", true).value("session").toString();
    // Gives every business table a row for the shop, so every count taken before the delete is at
    // least one, as the loop after the failed call checks.
    fillEveryTable(*f.server, f.shop.uid);
    // Units an unsaved memo took: they go with the items, or a re-added item could be given back stock.
    f.server->insertRow("open_sale_qty", { { "owner_uid", f.shop.uid }, { "item_id", "napa" }, { "qty", 3 } });
    const auto before = counts(*f.server, f.shop.uid);
    // The seventh table refuses its deletes: the six before it must come back.
    f.server->store().db().exec("CREATE TEMP TRIGGER refuse_delete BEFORE DELETE ON daily_other_record "
                                "BEGIN SELECT RAISE(ABORT, 'disk is failing'); END");
    // The trigger's abort reaches the caller as a failed call that carries its message.
    const BackendError error = failureOf(
        f.main->rpc("delete_all_account_data", QJsonObject { { "p_uid", f.shop.uid } }, 0, staffHeader(owner)));
    QVERIFY2(error.message().contains("disk is failing"), qPrintable(error.message()));
    // Every table's count must match the snapshot taken before the failed call.
    QCOMPARE(counts(*f.server, f.shop.uid), before);
    for (const QString& t : kBusinessTables)
        QVERIFY2(before.value(t) > 0, qPrintable(t));

    // With the trigger dropped, the same call succeeds.
    f.server->store().db().exec("DROP TRIGGER refuse_delete");
    const QJsonObject done = SupabaseClient::asObject(deleteAll(f.main, f.shop.uid, owner));
    QCOMPARE(done.value("status").toString(), QString("ok"));
    const QJsonObject deleted = done.value("deleted").toObject();
    for (const QString& t : kBusinessTables) {
        // Rows left in total_other_record are read back rather than assumed to be zero. For every
        // other table, kept is 0, so the deleted count it reports must equal its whole count from
        // before. For example, 1 row before and 1 kept means 0 deleted.
        const int kept = t == "total_other_record" ? f.server->rows(t, { { ownerColumn(t), f.shop.uid } }).size() : 0;
        QCOMPARE(f.server->rows(t, { { ownerColumn(t), f.shop.uid } }).size(), kept);
        QCOMPARE(deleted.value(t).toInt(), before.value(t) - kept);
    }
    // The reserved units of the unsaved memo are removed too, although that table does not appear
    // in the deleted counts.
    QVERIFY(f.server->rows("open_sale_qty", { { "owner_uid", f.shop.uid } }).isEmpty());
    // The account itself, its users and its payment methods stay.
    QCOMPARE(f.server->rows("control_client", { { "uid", f.shop.uid } }).size(), 1);
    // All three of the shop's staff users remain.
    QCOMPARE(f.server->rows("control_logusers", { { "uid", f.shop.uid } }).size(), 3);
    QVERIFY(!f.server->rows("client_payment_method", { { "uid", f.shop.uid } }).isEmpty());
}

void TstAccountProcedures::deleteAllKeepsTheMemoCounter()
{
    SessionFixture f;
    const QString owner = f.signInAs(f.main, "OWNER", true).value("session").toString();
    // After two increments the counter row exists, and last is a number that has already been
    // handed out.
    nextMemoNumber(f.main, f.shop.uid);
    const double last = nextMemoNumber(f.main, f.shop.uid);
    // Sets the other counters on the memo row to nonzero values, so the test can see them reset to
    // 0 while cnta keeps last.
    f.server->updateRows("total_other_record",
                         { { "owner_uid", f.shop.uid }, { "chart", "memo_count" }, { "record_date", "total" } },
                         { { "cntb", 7 }, { "cnth", 3 } });
    // A cash-out booked under an idempotency key before the delete, so the same key can be
    // reverted and sent again afterwards.
    const QJsonObject cashOut { { "p_amount", 700 },
                                { "p_is_cash_out", true },
                                { "p_date", QDate::currentDate().toString(Qt::ISODate) },
                                { "p_idempotency_key", "cash-out-before-delete-all" } };
    awaitOk(f.main->rpc("update_daily_cash_outin", cashOut));
    QCOMPARE(SupabaseClient::asObject(deleteAll(f.main, f.shop.uid, owner)).value("status").toString(), QString("ok"));
    // What that booking counted went with the delete: taking it back, or sending it again, counts nothing.
    awaitOk(f.main->rpc("revert_checkout_step", QJsonObject { { "p_idempotency_key", "cash-out-before-delete-all" } }));
    awaitOk(f.main->rpc("update_daily_cash_outin", cashOut));
    // After the delete, the revert and the resend, the shop has exactly one total_other_record
    // row: the memo counter.
    const QJsonArray totals = f.server->rows("total_other_record", { { "owner_uid", f.shop.uid } });
    QCOMPARE(totals.size(), 1);
    const QJsonObject counter = totals.first().toObject();
    QCOMPARE(counter.value("chart").toString(), QString("memo_count"));
    // cnta still holds the last memo number handed out, so numbering continues instead of starting
    // over.
    QCOMPARE(counter.value("cnta").toDouble(), last);
    QCOMPARE(counter.value("cntb").toDouble(), 0.0);
    QCOMPARE(counter.value("cnth").toDouble(), 0.0);
    // The next number exceeds last, so memo numbers are not reused after the delete.
    QVERIFY(nextMemoNumber(f.main, f.shop.uid) > last);
}

void TstAccountProcedures::deleteAllNeedsTheOwner()
{
    SessionFixture f;
    fillEveryTable(*f.server, f.shop.uid);
    const auto before = counts(*f.server, f.shop.uid);
    // USER2's session is valid but it is not the owner's. The refusal comes back as owner_blocked,
    // not as a failed call.
    const QString staff = f.signInAs(f.main, "USER2", true).value("session").toString();
    const QJsonObject refused = SupabaseClient::asObject(deleteAll(f.main, f.shop.uid, staff));
    QCOMPARE(refused.value("status").toString(), QString("owner_blocked"));
    // An empty staff token is refused the same way.
    QCOMPARE(SupabaseClient::asObject(deleteAll(f.main, f.shop.uid, QString())).value("status").toString(),
             QString("owner_blocked"));
    // Another account's id is refused outright, even for an owner.
    const QString owner = f.signInAs(f.main, "OWNER", true).value("session").toString();
    // For a uid that is not the caller's account, the refusal is an HTTP 403 failure rather than a
    // status in the answer.
    const BackendError other = failureOf(
        f.main->rpc("delete_all_account_data", QJsonObject { { "p_uid", "someone-else" } }, 0, staffHeader(owner)));
    QCOMPARE(other.httpStatus(), 403);
    // Neither kind of refusal removed a single row.
    QCOMPARE(counts(*f.server, f.shop.uid), before);
}

void TstAccountProcedures::firstOwnerOnlyWhileThereIsNone()
{
    SessionFixture f;
    // Wraps the manage_users assign_first_owner action. oldName picks the existing staff user and
    // newName is the name it is stored under as owner.
    const auto assign = [&](SupabaseClient* c, const QString& uid, const QString& oldName, const QString& newName,
                            const QString& token) {
        return call(c, "manage_users",
                    { { "action", "assign_first_owner" },
                      { "uid", uid },
                      { "old_username", oldName },
                      { "new_username", newName } },
                    token);
    };
    // The demo account has an owner: nobody can assign another, not even its owner.
    const QString owner = f.signInAs(f.main, "OWNER", true).value("session").toString();
    QCOMPARE(assign(f.main, f.shop.uid, "USER2", "USER2", owner).value("status").toString(), QString("owner_exists"));

    // The branch has none: its first user signs in without a role.
    SupabaseClient* branch = f.client("branch");
    const QString mail = "branch." + f.shop.email;
    // The branch account signs in with the shop's password, under the shop's e-mail with a branch.
    // prefix.
    const QString branchUid = awaitOk(branch->auth().signInWithPassword(mail, f.shop.password)).userId;
    // Registers Kiosk as the branch's first staff user, with force set, and keeps its session for
    // the calls below.
    const QJsonObject session
        = SupabaseClient::asObject(awaitOk(branch->invokeFunction("login_user_check",
                                                                  QJsonObject { { "uid", branchUid },
                                                                                { "email", mail },
                                                                                { "device", "pc" },
                                                                                { "username", "Kiosk" },
                                                                                { "force", true } })));
    QCOMPARE(session.value("status").toString(), QString("ok"));
    const QString token = session.value("session").toString();

    // Without a staff session the action is refused even though the branch has no owner.
    QCOMPARE(assign(branch, branchUid, "Kiosk", "Kiosk", QString()).value("status").toString(),
             QString("owner_blocked"));
    // A two-letter name is rejected with an error status.
    QCOMPARE(assign(branch, branchUid, "Kiosk", "ab", token).value("status").toString(), QString("error"));
    // The double space is collapsed when the name is stored, so the row below is found under a
    // single-spaced name.
    QCOMPARE(assign(branch, branchUid, "Kiosk", "Branch  Owner", token).value("status").toString(), QString("ok"));
    const QJsonArray rows = f.server->rows("control_logusers", { { "uid", branchUid } });
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().toObject().value("username").toString(), QString("Branch Owner"));
    QCOMPARE(rows.first().toObject().value("role").toString(), QString("owner"));
    // Kiosk's row was renamed and promoted in place, so it is still the branch's only staff row,
    // now an active owner.
    QCOMPARE(rows.first().toObject().value("active").toBool(), true);
    // Once there is an owner, the action is refused.
    QCOMPARE(assign(branch, branchUid, "Branch Owner", "Kiosk", token).value("status").toString(),
             QString("owner_exists"));
    // A caller of another account cannot reach the branch at all.
    QCOMPARE(failureOf(f.main->invokeFunction("manage_users",
                                              QJsonObject { { "action", "assign_first_owner" },
                                                            { "uid", branchUid },
                                                            { "old_username", "Kiosk" },
                                                            { "new_username", "Kiosk" } },
                                              0, staffHeader(owner)))
                 .httpStatus(),
             403);
}

// Each row names one way the caller can lack the active owner's staff session. The test builds
// that state and then tries three owner-only changes.
void TstAccountProcedures::ownerChangesNeedTheOwnersStaffSession_data()
{
    QTest::addColumn<QString>("who");
    QTest::newRow("staff user") << "USER2";
    QTest::newRow("no header") << "none";
    QTest::newRow("stale header") << "stale";
    QTest::newRow("owner whose machine signed out") << "signed-out";
    QTest::newRow("inactive owner") << "inactive";
    // The owner row's role is rewritten in other letter case and its active flag is set to null.
    // Even a role match that ignores case then finds no active owner.
    QTest::newRow("owner role with capitals, not active") << "active-missing";
}

// The account token is valid in every case: only the staff session tells the caller apart.
void TstAccountProcedures::ownerChangesNeedTheOwnersStaffSession()
{
    QFETCH(QString, who);
    SessionFixture f;
    QString token;
    if (who == "USER2") {
        token = f.signInAs(f.main, "USER2", true).value("session").toString();
    } else if (who == "stale") {
        token = f.signInAs(f.main, "OWNER", true).value("session").toString();
        f.signInAs(f.client("second"), "OWNER", true); // takes the session over: the first token is stale
    } else if (who == "signed-out") {
        // A separate client signs in as OWNER and then signs out, and its token is sent from the
        // main client. The main client signs in to the account again without any staff user.
        SupabaseClient* gone = f.client("gone");
        token = f.signInAs(gone, "OWNER", true).value("session").toString();
        awaitOk(gone->auth().signOut()); // the token stays behind on that machine
        awaitOk(f.main->auth().signInWithPassword(f.shop.email, f.shop.password));
    } else if (who == "inactive" || who == "active-missing") {
        token = f.signInAs(f.main, "OWNER", true).value("session").toString();
        if (who == "inactive")
            f.server->updateRows("control_logusers", { { "uid", f.shop.uid }, { "username", "OWNER" } },
                                 { { "active", false } });
        else
            f.server->updateRows("control_logusers", { { "uid", f.shop.uid }, { "username", "OWNER" } },
                                 { { "role", "Owner" }, { "active", QJsonValue::Null } });
    } else {
        // The owner signs in, but token stays empty, so the header sent carries no session.
        f.signInAs(f.main, "OWNER", true);
    }

    // All three owner-only changes come back as owner_blocked rather than as failed calls.
    const QJsonObject method = addMethod(f.main, f.shop.uid, "bKash", token);
    QCOMPARE(method.value("status").toString(), QString("owner_blocked"));
    const QJsonObject edit = call(f.main, "edit_user",
                                  { { "uid", f.shop.uid },
                                    { "target_username", "USER3" },
                                    { "new_username", "USER3" },
                                    { "new_role", "manager" } },
                                  token);
    QCOMPARE(edit.value("status").toString(), QString("owner_blocked"));
    const QJsonObject account = call(f.main, "add_client_account",
                                     { { "current_uid", f.shop.uid },
                                       { "device", "pc" },
                                       { "pharmacy_name", "Sneaky Branch" },
                                       { "business_category", "Pharmacy" },
                                       { "email", "sneaky@shop.example" },
                                       { "password", "secret-1" } },
                                     token);
    QCOMPARE(account.value("status").toString(), QString("owner_blocked"));

    // None of them took effect: the account keeps its single payment method, USER3 is still a
    // cashier, and no user exists for the new e-mail.
    QCOMPARE(f.server->rows("client_payment_method", { { "uid", f.shop.uid } }).size(), 1);
    QCOMPARE(f.server->rows("control_logusers", { { "uid", f.shop.uid }, { "username", "USER3" } })
                 .first()
                 .toObject()
                 .value("role")
                 .toString(),
             QString("cashier"));
    QVERIFY(f.server->userIdByEmail("sneaky@shop.example").isEmpty());
}

void TstAccountProcedures::ownerEditsUsers()
{
    SessionFixture f;
    const QString owner = f.signInAs(f.main, "OWNER", true).value("session").toString();
    const auto edit = [&](const QString& target, const QString& name, const QString& role) {
        return call(
            f.main, "edit_user",
            { { "uid", f.shop.uid }, { "target_username", target }, { "new_username", name }, { "new_role", role } },
            owner);
    };
    // Counts the server's rowChanged signals to check how many staff-table changes one edit
    // broadcasts.
    QSignalSpy changes(f.server.get(), &localbackend::LocalBackend::rowChanged);
    QCOMPARE(edit("USER2", "USER2", "manager").value("status").toString(), QString("ok"));
    QCOMPARE(changes.size(), 1); // one change of the staff table: every machine's access check hears it
    QCOMPARE(changes.first().at(0).toString(), QString("control_logusers"));

    // Refusals: a second owner, the owner's own role, a name the account has (any letter case), an unknown role.
    QCOMPARE(edit("USER2", "USER2", "owner").value("message").toString(), QString("Owner is already assigned."));
    QCOMPARE(edit("OWNER", "OWNER", "manager").value("message").toString(), QString("Owner role cannot be changed."));
    // user3 matches the existing USER3 although the letter case differs, so renaming USER2 to it
    // is refused.
    QCOMPARE(edit("USER2", "user3", "manager").value("message").toString(), QString("This username already exists."));
    QCOMPARE(edit("USER2", "USER2", "king").value("status").toString(), QString("error"));
    // Still one change: none of the four refusals touched the table.
    QCOMPARE(changes.size(), 1);

    // The double space in the new name is collapsed when stored, so the row is found under the
    // single-spaced name.
    QCOMPARE(edit("USER3", "Rina  Das", "salesman").value("status").toString(), QString("ok"));
    const QJsonArray renamed
        = f.server->rows("control_logusers", { { "uid", f.shop.uid }, { "username", "Rina Das" } });
    QCOMPARE(renamed.size(), 1);
    QCOMPARE(renamed.first().toObject().value("role").toString(), QString("salesman"));

    // The list never carries the session digest.
    const QJsonObject list = call(
        f.main, "manage_users", { { "action", "load_users" }, { "uid", f.shop.uid }, { "username", "OWNER" } }, owner);
    QCOMPARE(list.value("status").toString(), QString("ok"));
    QVERIFY(list.value("has_owner").toBool());
    QCOMPARE(list.value("users").toArray().size(), 3);
    // Every user entry has exactly these five keys. QJsonObject::keys returns them sorted, which
    // is why they are listed in this order.
    for (const QJsonValue& u : list.value("users").toArray())
        QCOMPARE(u.toObject().keys(), (QStringList { "active", "name", "role", "user_key", "username" }));
}

void TstAccountProcedures::ownerAddsAnAccountToTheGroup()
{
    SessionFixture f;
    const QString owner = f.signInAs(f.main, "OWNER", true).value("session").toString();
    const auto add = [&](const QString& email, const QString& password) {
        return call(f.main, "add_client_account",
                    { { "current_uid", f.shop.uid },
                      { "device", "pc" },
                      { "pharmacy_name", "Gulshan Branch" },
                      { "business_category", "Pharmacy" },
                      { "email", email },
                      { "password", password } },
                    owner);
    };
    // Five characters is one too few; the message names six as the minimum.
    QCOMPARE(add("gulshan@shop.example", "12345").value("message").toString(),
             QString("Password must be at least 6 characters."));
    // The shop's own e-mail is already taken.
    QCOMPARE(add(f.shop.email, "secret-1").value("message").toString(), QString("This email is already in use."));
    const QJsonObject made = add("gulshan@shop.example", "secret-1");
    QCOMPARE(made.value("status").toString(), QString("ok"));
    // The account_uid returned is that of the auth user created for the new e-mail.
    const QString branch = f.server->userIdByEmail("gulshan@shop.example");
    QCOMPARE(made.value("account_uid").toString(), branch);
    // The new account starts with no staff users.
    QVERIFY(f.server->rows("control_logusers", { { "uid", branch } }).isEmpty());

    // The new account signs in with its own e-mail and password.
    SupabaseClient* other = f.client("branch");
    awaitOk(other->auth().signInWithPassword("gulshan@shop.example", "secret-1"));

    // Every account of the group lists the group: the shop, its seeded branch and the new one.
    const QJsonObject mine = SupabaseClient::asObject(
        awaitOk(f.main->rpc("get_client_accounts", QJsonObject { { "p_uid", f.shop.uid } })));
    QCOMPARE(mine.value("status").toString(), QString("ok"));
    const QJsonArray accounts = mine.value("accounts").toArray();
    // Three accounts: the shop first, then its seeded branch, with the new one last.
    QCOMPARE(accounts.size(), 3);
    QCOMPARE(accounts.first().toObject().value("account_uid").toString(), f.shop.uid);
    QCOMPARE(accounts.first().toObject().value("gmail").toString(), f.shop.email);
    QCOMPARE(
        accounts.last().toObject(),
        (QJsonObject { { "account_uid", branch }, { "name", "Gulshan Branch" }, { "gmail", "gulshan@shop.example" } }));
    const QJsonObject theirs
        = SupabaseClient::asObject(awaitOk(other->rpc("get_client_accounts", QJsonObject { { "p_uid", branch } })));
    // The new account sees the same list, in the same order.
    QCOMPARE(theirs.value("accounts").toArray(), accounts);

    // An account outside the group sees only itself.
    SupabaseClient* stranger = f.client("stranger");
    const QString strangerId = f.signedIn(stranger, "stranger@shop.example");
    const QJsonObject alone = SupabaseClient::asObject(
        awaitOk(stranger->rpc("get_client_accounts", QJsonObject { { "p_uid", strangerId } })));
    QCOMPARE(alone.value("accounts").toArray().size(), 1);
}

void TstAccountProcedures::paymentMethodsByName()
{
    SessionFixture f;
    const QString owner = f.signInAs(f.main, "OWNER", true).value("session").toString();
    // Outer spaces are trimmed and inner runs collapsed for the stored name. The key is the
    // lowercased words joined by underscores.
    const QJsonObject added = addMethod(f.main, f.shop.uid, "  Dutch  Bangla Bank ", owner);
    QCOMPARE(added.value("status").toString(), QString("ok"));
    QCOMPARE(added.value("method_key").toString(), QString("dutch_bangla_bank"));
    // The same name in other letter case, or a name that makes the same key, is a duplicate.
    QCOMPARE(addMethod(f.main, f.shop.uid, "dutch bangla BANK", owner).value("status").toString(),
             QString("duplicate"));
    // A hyphen in place of the space yields the same key, so this counts as a duplicate.
    QCOMPARE(addMethod(f.main, f.shop.uid, "Dutch-Bangla Bank", owner).value("status").toString(),
             QString("duplicate"));
    // CASH, in upper case, duplicates a method the account already has.
    QCOMPARE(addMethod(f.main, f.shop.uid, "CASH", owner).value("status").toString(), QString("duplicate"));

    const QJsonObject listed = SupabaseClient::asObject(
        awaitOk(f.main->rpc("get_client_payment_methods", QJsonObject { { "p_uid", f.shop.uid } })));
    QCOMPARE(listed.value("status").toString(), QString("ok"));
    const QJsonArray methods = listed.value("methods").toArray();
    // The account's one seeded method plus the new one, which comes second with zero amount and
    // zero count.
    QCOMPARE(methods.size(), 2);
    QCOMPARE(methods.at(1).toObject().value("method_name").toString(), QString("Dutch Bangla Bank"));
    QCOMPARE(methods.at(1).toObject().value("amount").toDouble(), 0.0);
    QCOMPARE(methods.at(1).toObject().value("count").toDouble(), 0.0);
    // The money screens' list form is unchanged, and bookings reach the new method.
    QCOMPARE(awaitOk(f.main->rpc("get_client_payment_methods")).toArray().size(), 2);
    // One booking of 120.5 raises the method's amount to 120.5 and its count to 1.
    awaitOk(f.main->rpc("increment_client_payment_method",
                        QJsonObject { { "p_method_key", "dutch_bangla_bank" },
                                      { "p_amount", 120.5 },
                                      { "p_day", "2026-03-05" },
                                      { "p_month", "2026-03" },
                                      { "p_year", "2026" } }));
    const QJsonObject row
        = f.server->rows("client_payment_method", { { "uid", f.shop.uid }, { "method_key", "dutch_bangla_bank" } })
              .first()
              .toObject();
    QCOMPARE(row.value("amount").toDouble(), 120.5);
    QCOMPARE(row.value("count").toDouble(), 1.0);
}

void TstAccountProcedures::otherAccountsAreRefused()
{
    SessionFixture f;
    const QString owner = f.signInAs(f.main, "OWNER", true).value("session").toString();
    SupabaseClient* stranger = f.client("stranger");
    // A second account outside the shop's group, signed in on its own client.
    const QString strangerId = f.signedIn(stranger, "stranger@shop.example");
    // The shop's owner names another account: refused before anything else is looked at.
    QCOMPARE(failureOf(f.main->rpc("add_client_payment_method",
                                   QJsonObject { { "p_uid", strangerId }, { "p_method_name", "Nagad" } }, 0,
                                   staffHeader(owner)))
                 .httpStatus(),
             403);
    // Reading another account's methods or group fails with 403 even without a staff header.
    QCOMPARE(failureOf(f.main->rpc("get_client_payment_methods", QJsonObject { { "p_uid", strangerId } })).httpStatus(),
             403);
    QCOMPARE(failureOf(f.main->rpc("get_client_accounts", QJsonObject { { "p_uid", strangerId } })).httpStatus(), 403);
    // The stranger naming the shop's uid is refused in the same way.
    QCOMPARE(failureOf(stranger->invokeFunction("manage_users",
                                                QJsonObject { { "action", "load_users" }, { "uid", f.shop.uid } }))
                 .httpStatus(),
             403);
    QCOMPARE(failureOf(f.main->invokeFunction("add_client_account",
                                              QJsonObject { { "current_uid", strangerId },
                                                            { "pharmacy_name", "X" },
                                                            { "business_category", "Y" },
                                                            { "email", "x@shop.example" },
                                                            { "password", "secret-1" } },
                                              0, staffHeader(owner)))
                 .httpStatus(),
             403);
    // Another account's owner token means nothing here.
    QCOMPARE(failureOf(stranger->invokeFunction("edit_user",
                                                QJsonObject { { "uid", f.shop.uid },
                                                              { "target_username", "USER2" },
                                                              { "new_username", "USER2" },
                                                              { "new_role", "manager" } },
                                                0, staffHeader(owner)))
                 .httpStatus(),
             403);
}

void TstAccountProcedures::theHeaderIsNeverLogged()
{
    SessionFixture f;
    const QString owner = f.signInAs(f.main, "OWNER", true).value("session").toString();
    // Empties the server's call record, so only the two calls below are examined.
    f.server->clearCallLog();
    // Captures log messages from the categories matched by the given pattern while the calls run.
    MessageLogCapture log({ "corvanta.*" });
    QCOMPARE(addMethod(f.main, f.shop.uid, "Nagad", owner).value("status").toString(), QString("ok"));
    QCOMPARE(call(f.main, "add_client_account",
                  { { "current_uid", f.shop.uid },
                    { "device", "pc" },
                    { "pharmacy_name", "Mirpur Branch" },
                    { "business_category", "Pharmacy" },
                    { "email", "mirpur@shop.example" },
                    { "password", "mirpur-secret-9" } },
                  owner)
                 .value("status")
                 .toString(),
             QString("ok"));
    // The account call is recorded exactly once, so the loop below does examine its arguments.
    QCOMPARE(f.calls("add_client_account"), 1);
    for (const localbackend::CallRecord& r : f.server->callLog()) {
        // Serialises each recorded call's arguments. Neither the staff token nor the new account's
        // password may appear in them.
        const QByteArray recorded = QJsonDocument(QJsonObject { { "args", r.args } }).toJson();
        QVERIFY2(!recorded.contains(owner.toUtf8()), qPrintable(r.name));
        QVERIFY2(!recorded.contains("mirpur-secret-9"), qPrintable(r.name));
    }
    // Neither value appears in the captured log either.
    QVERIFY(!log.mentions(owner));
    QVERIFY(!log.mentions("mirpur-secret-9"));
}

#include "test_main.h"
CORVANTA_TEST_MAIN(TstAccountProcedures)
#include "tst_account_procedures.moc"
