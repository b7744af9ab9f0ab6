// The calls of user management and the payment-method page, and the rules applied before them.

#include "message_log_capture.h"
#include "session_fixture.h"

#include "services/owner_call.h"
#include "services/staff_rules.h"
#include "services/user_manage_service.h"

#include <QtTest>

namespace {

// Records what the intercepted handler received. It is shared through a shared_ptr, so the lambda
// stored in the server and the test read the same record after intercept returns.
struct Seen
{
    // Overwritten on each call, so after several calls it holds only the latest call's arguments.
    // `calls` counts all of them.
    QJsonObject args;
    QString staffSession;
    int calls = 0;
};

// What reached the server through a procedure or function, answered with `answer`.
std::shared_ptr<Seen> intercept(LocalBackend& server, bool function, const QString& name, const QJsonValue& answer)
{
    // Created on the heap and captured by value in the handler, so the record lives as long as
    // either the server's handler or the test's pointer.
    auto seen = std::make_shared<Seen>();
    // The handler never looks at its input to choose a reply: every call gets the same `answer`.
    // This lets a test fix the reply's shape (object, text, list, null) independently of what is
    // sent.
    const localbackend::Handler handler = [seen, answer](localbackend::CallContext& ctx, const QJsonObject& args) {
        seen->args = args;
        seen->staffSession = ctx.staffSession;
        ++seen->calls;
        return answer;
    };
    // `function` decides which registry gets the handler. In the tests below, manage_users,
    // edit_user and add_client_account go through registerFunction, and the
    // add_client_payment_method and get_client_* names go through registerRpc.
    if (function)
        server.registerFunction(name, handler);
    else
        server.registerRpc(name, handler);
    return seen;
}

// Serialises an object to compact JSON text, so a test can send the same answer back as a JSON
// string instead of an object.
QString jsonText(const QJsonObject& o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace

// Each slot is independent. m_processEnv is held for the whole life of the test object, and any
// server state comes from a SessionFixture built inside the slot.
class TstUserManageService : public QObject
{
    Q_OBJECT
    TestEnv m_processEnv;

private slots:
    void userNameAndRoleChecks_data();
    void userNameAndRoleChecks();
    void allowedRoles();
    void roleSearch_data();
    void roleSearch();
    void rowTexts_data();
    void rowTexts();
    void newAccountChecksInOrder_data();
    void newAccountChecksInOrder();
    void ownerCallsCarryTheStaffSession();
    void bodiesAsSent();
    void answersAsTextOrObject_data();
    void answersAsTextOrObject();
};

// The rows pin the order of the checks: name checks on the trimmed name come first, then role
// checks. "  ab  " trims to two characters and hits the minimum, 40 characters pass and 41 fail. A
// run of three blanks inside a name is not an error.
void TstUserManageService::userNameAndRoleChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("hasOwner");
    QTest::addColumn<QString>("message");
    // Three blanks trim to an empty name, so the empty-name message comes first even though the
    // role is valid.
    QTest::newRow("empty") << "   "
                           << "manager" << true << "Enter username.";
    QTest::newRow("two letters with blanks") << "  ab  "
                                             << "manager" << true << "Minimum 3 characters.";
    QTest::newRow("41 characters") << QString(41, 'x') << "manager" << true << "Maximum 40 characters.";
    QTest::newRow("40 characters") << QString(40, 'x') << "manager" << true << "";
    QTest::newRow("three blanks inside") << "a   b"
                                         << "manager" << true << "";
    QTest::newRow("no role") << "Rina"
                             << "" << true << "Select a role.";
    QTest::newRow("typed role not in the list") << "Rina"
                                                << "king" << true << "Please select a role from the list.";
    // With an owner already present, "owner" is missing from allowedRoles(false, true). It is
    // therefore refused with the same message as an unknown role, not a separate one.
    QTest::newRow("owner while the account has one") << "Rina"
                                                     << "owner" << true << "Please select a role from the list.";
    QTest::newRow("owner while it has none") << "Rina"
                                             << "owner" << false << "";
}

void TstUserManageService::userNameAndRoleChecks()
{
    QFETCH(QString, name);
    QFETCH(QString, role);
    QFETCH(bool, hasOwner);
    QFETCH(QString, message);
    // The first flag is always false here, so hasOwner alone picks which role list the check is
    // made against.
    QCOMPARE(StaffRules::editError(name, role, StaffRules::allowedRoles(false, hasOwner)), message);
}

// A true first flag gives only "owner", whatever the second flag says. With false, the staff list
// has 14 roles and no owner, running from manager to deliveryman; without an existing owner,
// "owner" is put in front, giving 15.
void TstUserManageService::allowedRoles()
{
    QCOMPARE(StaffRules::allowedRoles(true, true), QStringList { "owner" });
    QCOMPARE(StaffRules::allowedRoles(true, false), QStringList { "owner" });
    const QStringList staff = StaffRules::allowedRoles(false, true);
    QCOMPARE(staff.size(), 14);
    QVERIFY(!staff.contains("owner"));
    QCOMPARE(staff.first(), QString("manager"));
    QCOMPARE(staff.last(), QString("deliveryman"));
    const QStringList all = StaffRules::allowedRoles(false, false);
    QCOMPARE(all.size(), 15);
    QCOMPARE(all.first(), QString("owner"));
    // mid(1) equal to the staff list proves the two lists share the same roles in the same order,
    // with owner added only at the front.
    QCOMPARE(all.mid(1), staff);
}

// Matching is a case-insensitive substring test on the trimmed text, kept in list order. "man"
// finds manager, salesman and deliveryman, and " ER " finds seven roles. Blank input expects
// allRoles(), which ties that list to allowedRoles(false, false).
void TstUserManageService::roleSearch_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("offered");
    QTest::newRow("man") << "man" << QStringList { "manager", "salesman", "deliveryman" };
    QTest::newRow(" ER ") << " ER " << QStringList { "owner",    "manager",    "cashier",    "storekeeper",
                                                     "operator", "supervisor", "deliveryman" };
    QTest::newRow("nothing typed") << "  " << StaffRules::allRoles();
    QTest::newRow("no match") << "pilot" << QStringList();
}

void TstUserManageService::roleSearch()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, offered);
    QCOMPARE(StaffRules::filterRoles(StaffRules::allowedRoles(false, false), typed), offered);
}

// Per the rows: a missing or empty role reads "No Role". Only the JSON boolean true reads
// "Active", so the string "true" is "Inactive". The device comes from the name's ending:
// "owner_pc" and "TILL_PC" both give PC, "rina_mobile" gives Mobile, and a missing name or plain
// "pc" gives "-".
void TstUserManageService::rowTexts_data()
{
    QTest::addColumn<QJsonObject>("row");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("device");
    QTest::newRow("owner on a pc") << QJsonObject { { "role", "owner" }, { "active", true }, { "name", "owner_pc" } }
                                   << "owner"
                                   << "Active"
                                   << "PC";
    QTest::newRow("empty role") << QJsonObject { { "role", "" }, { "active", true }, { "name", "rina_mobile" } }
                                << "No Role"
                                << "Active"
                                << "Mobile";
    QTest::newRow("missing active and role") << QJsonObject { { "name", "x" } } << "No Role"
                                             << "Inactive"
                                             << "-";
    QTest::newRow("active as text") << QJsonObject { { "active", "true" } } << "No Role"
                                    << "Inactive"
                                    << "-";
    QTest::newRow("name ending _PC") << QJsonObject { { "role", "cashier" },
                                                      { "active", false },
                                                      { "name", "TILL_PC" } }
                                     << "cashier"
                                     << "Inactive"
                                     << "PC";
    QTest::newRow("name under 3 characters") << QJsonObject { { "name", "pc" } } << "No Role"
                                             << "Inactive"
                                             << "-";
}

void TstUserManageService::rowTexts()
{
    QFETCH(QJsonObject, row);
    QFETCH(QString, role);
    QFETCH(QString, status);
    QFETCH(QString, device);
    QCOMPARE(StaffRules::roleText(row), role);
    QCOMPARE(StaffRules::statusText(row), status);
    QCOMPARE(StaffRules::deviceText(row), device);
}

// Fields are trimmed and checked in a fixed order (account name, category, email, password,
// password length), and the first failure's message is returned. "  12345  " trims to 5 characters
// and fails; " 123456 " trims to 6 and passes, so 6 is the inclusive minimum.
void TstUserManageService::newAccountChecksInOrder_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("message");
    QTest::newRow("all empty") << QStringList { " ", "", "", "" } << "Enter account name.";
    QTest::newRow("no category") << QStringList { "Branch", " ", "", "" } << "Enter business category.";
    QTest::newRow("no e-mail") << QStringList { "Branch", "Pharmacy", "  ", "" } << "Enter email.";
    QTest::newRow("no password") << QStringList { "Branch", "Pharmacy", "b@x.io", "   " } << "Enter password.";
    QTest::newRow("5 characters with blanks")
        << QStringList { "Branch", "Pharmacy", "b@x.io", "  12345  " } << "Password must be at least 6 characters.";
    QTest::newRow("good") << QStringList { "Branch", "Pharmacy", "b@x.io", " 123456 " } << "";
}

void TstUserManageService::newAccountChecksInOrder()
{
    QFETCH(QStringList, fields);
    QFETCH(QString, message);
    // The columns map in order to account name, business category, email and password.
    QCOMPARE(StaffRules::newAccountError(fields[0], fields[1], fields[2], fields[3]), message);
}

void TstUserManageService::ownerCallsCarryTheStaffSession()
{
    SessionFixture f;
    // The sign-in result's "session" value is the same token that OwnerCall::headers later reads
    // from prefs and sends as x-staff-session, as raw UTF-8 bytes.
    const QJsonObject signedIn = f.signInMain("OWNER");
    const QString token = signedIn.value("session").toString();
    QCOMPARE(OwnerCall::headers(&f.prefs), (backend::RequestHeaders { { "x-staff-session", token.toUtf8() } }));

    // Against the real procedures: the owner's calls succeed, and the token reaches no log on either side.
    MessageLogCapture log({ "corvanta.*" });
    // The client sends the method name trimmed (see bodiesAsSent), and the stored row is keyed
    // "nagad", so the key ends up lower-cased.
    const QJsonObject added = QCoro::waitFor(UserManageService::addPaymentMethod(f.main, "  Nagad  ", f.shop.uid));
    QCOMPARE(added.value("status").toString(), QString("ok"));
    QCOMPARE(f.server->rows("client_payment_method", { { "uid", f.shop.uid }, { "method_key", "nagad" } }).size(), 1);
    // Argument order is role, new name, target name, uid. Here USER2 keeps its name and becomes
    // manager, which the real procedure accepts with the owner's session.
    const QJsonObject edited
        = QCoro::waitFor(UserManageService::editUser(f.main, " manager ", "USER2", "USER2", f.shop.uid));
    QCOMPARE(edited.value("status").toString(), QString("ok"));
    QVERIFY(!log.mentions(token));
    // Every recorded call's arguments are serialised and searched for the token. It must travel
    // only in the header, never inside a request body.
    for (const localbackend::CallRecord& r : f.server->callLog())
        QVERIFY(!QJsonDocument(QJsonObject { { "args", r.args } }).toJson().contains(token.toUtf8()));

    // Without a session record the header is left out, and the server refuses.
    LocalSession::clearNow(f.prefs);
    // Once clearNow has removed the record, headers() returns an empty set rather than a header
    // with an empty value.
    QVERIFY(OwnerCall::headers(&f.prefs).isEmpty());
    // The refusal arrives as a normal answer carrying status "owner_blocked", not as a thrown
    // failure, so the awaited object can be inspected.
    const QJsonObject refused = QCoro::waitFor(UserManageService::addPaymentMethod(f.main, "bKash", f.shop.uid));
    QCOMPARE(refused.value("status").toString(), QString("owner_blocked"));

    // Reads carry no staff session.
    f.signInMain("OWNER");
    // Signing in again first matters. With the session record back, an empty staffSession below
    // shows that loadUsers itself leaves the header off.
    const auto seen = intercept(*f.server, true, "manage_users", QJsonObject { { "status", "ok" } });
    QCoro::waitFor(UserManageService::loadUsers(f.main, f.shop.uid, QString("OWNER")));
    QVERIFY(seen->staffSession.isEmpty());
}

// Pins the exact JSON each call sends. Every text field is trimmed, user names have inner runs of
// blanks collapsed ("a   b" becomes "a b"), and a trailing tab is trimmed too. Each write carries
// the signed-in token.
void TstUserManageService::bodiesAsSent()
{
    SessionFixture f;
    const QString token = f.signInMain("OWNER").value("session").toString();
    const QJsonObject ok { { "status", "ok" } };

    // Each intercept returns a fresh record, so reassigning `seen` keeps earlier calls from
    // leaking into the next comparison.
    auto seen = intercept(*f.server, true, "edit_user", ok);
    QCoro::waitFor(UserManageService::editUser(f.main, " salesman ", " a   b ", "  USER2\t ", f.shop.uid));
    QCOMPARE(seen->args,
             (QJsonObject { { "uid", f.shop.uid },
                            { "target_username", "USER2" },
                            { "new_username", "a b" },
                            { "new_role", "salesman" } }));
    QCOMPARE(seen->staffSession, token);

    seen = intercept(*f.server, true, "add_client_account", ok);
    // Argument order is category, uid, email, password, account name. " Banani " becomes
    // pharmacy_name, and "device" is always sent as "pc".
    QCoro::waitFor(
        UserManageService::addClientAccount(f.main, " Pharmacy ", f.shop.uid, " b@x.io ", "  123456  ", " Banani "));
    QCOMPARE(seen->args,
             (QJsonObject { { "current_uid", f.shop.uid },
                            { "device", "pc" },
                            { "pharmacy_name", "Banani" },
                            { "business_category", "Pharmacy" },
                            { "email", "b@x.io" },
                            { "password", "123456" } }));
    QCOMPARE(seen->staffSession, token);

    seen = intercept(*f.server, true, "manage_users", ok);
    // assignFirstOwner and loadUsers share the manage_users name and differ only by "action".
    // Argument order is new name, old name, uid, and " New  Owner " collapses to "New Owner".
    QCoro::waitFor(UserManageService::assignFirstOwner(f.main, " New  Owner ", " USER2 ", f.shop.uid));
    QCOMPARE(seen->args,
             (QJsonObject { { "action", "assign_first_owner" },
                            { "uid", f.shop.uid },
                            { "old_username", "USER2" },
                            { "new_username", "New Owner" } }));
    QCOMPARE(seen->staffSession, token);
    // A missing username is sent as JSON null, not left out and not as an empty string. The same
    // record is reused because both calls reach manage_users.
    QCoro::waitFor(UserManageService::loadUsers(f.main, f.shop.uid, std::nullopt));
    QCOMPARE(seen->args,
             (QJsonObject { { "action", "load_users" }, { "uid", f.shop.uid }, { "username", QJsonValue::Null } }));
    QCoro::waitFor(UserManageService::loadUsers(f.main, f.shop.uid, QString(" OWNER ")));
    QCOMPARE(seen->args.value("username").toString(), QString("OWNER"));

    // These names take p_-prefixed parameters. The method name is trimmed but keeps its case
    // ("Nagad"); lower-casing happens after sending.
    seen = intercept(*f.server, false, "add_client_payment_method", ok);
    QCoro::waitFor(UserManageService::addPaymentMethod(f.main, " Nagad ", f.shop.uid));
    QCOMPARE(seen->args, (QJsonObject { { "p_uid", f.shop.uid }, { "p_method_name", "Nagad" } }));
    QCOMPARE(seen->staffSession, token);

    seen = intercept(*f.server, false, "get_client_accounts", ok);
    QCoro::waitFor(UserManageService::loadAccounts(f.main, f.shop.uid));
    QCOMPARE(seen->args, (QJsonObject { { "p_uid", f.shop.uid } }));
}

// An answer is accepted as a JSON object or as text that parses to an object. A list, plain text
// that is not JSON, and null are all failures.
void TstUserManageService::answersAsTextOrObject_data()
{
    QTest::addColumn<QJsonValue>("answer");
    QTest::addColumn<bool>("fails");
    const QJsonObject good { { "status", "ok" },
                             { "methods", QJsonArray { QJsonObject { { "method_key", "cash" } } } } };
    QTest::newRow("object") << QJsonValue(good) << false;
    // The same object sent as a JSON string must decode to the same content as the object row.
    QTest::newRow("JSON text") << QJsonValue(jsonText(good)) << false;
    QTest::newRow("a list") << QJsonValue(QJsonArray { good }) << true;
    QTest::newRow("plain text") << QJsonValue(QString("ok")) << true;
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << true;
}

void TstUserManageService::answersAsTextOrObject()
{
    QFETCH(QJsonValue, answer);
    QFETCH(bool, fails);
    SessionFixture f;
    f.signInMain("OWNER");
    // Both names reply with the same value, so each row checks the payment-method reader and the
    // user reader together.
    intercept(*f.server, false, "get_client_payment_methods", answer);
    intercept(*f.server, true, "manage_users", answer);
    // A non-empty error message is read as failure and an empty one as success. That pairs with
    // the `fails` column.
    const BackendError error = failureOf(UserManageService::loadPaymentMethods(f.main, f.shop.uid));
    QCOMPARE(!error.message().isEmpty(), fails);
    QCOMPARE(!failureOf(UserManageService::loadUsers(f.main, f.shop.uid, std::nullopt)).message().isEmpty(), fails);
    if (!fails) {
        // Success is only half the check: the decoded object must also keep its nested content,
        // here the first method's key "cash".
        const QJsonObject decoded = QCoro::waitFor(UserManageService::loadPaymentMethods(f.main, f.shop.uid));
        QCOMPARE(decoded.value("status").toString(), QString("ok"));
        QCOMPARE(decoded.value("methods").toArray().first().toObject().value("method_key").toString(), QString("cash"));
    }
}

#include "test_main.h"
CORVANTA_TEST_MAIN(TstUserManageService)
#include "tst_user_manage_service.moc"
