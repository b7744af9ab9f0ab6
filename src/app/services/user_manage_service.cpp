/*
 * Each static call builds a JSON parameter object from its arguments, sends it through the backend
 * client as an RPC, an edge function or a table query, and passes the answer through decode so the
 * caller gets an object. Reads go straight through connected, which throws when the client pointer
 * is null, while editUser, addClientAccount, assignFirstOwner and addPaymentMethod go through
 * OwnerCall instead. Usernames are normalised and other text fields trimmed before sending, so a
 * name typed with stray blanks reaches the server in one form. No state is kept between calls.
 */
#include "services/user_manage_service.h"

#include "backend/supabase_client.h"
#include "services/owner_call.h"

#include <QRegularExpression>

#include <stdexcept>

namespace {

// Turns a null client into a std::runtime_error before any request is sent, so callers see one
// error type for a missing connection.
backend::SupabaseClient& connected(backend::SupabaseClient* client)
{
    if (!client)
        throw std::runtime_error("Not connected to the backend.");
    return *client;
}

} // namespace

QString UserManageService::normalizeUsername(const QString& text)
{
    // Static, so the pattern is compiled once and reused by every call; "  Ann   Lee " becomes
    // "Ann Lee".
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return text.trimmed().replace(blanks, QStringLiteral(" "));
}

// An answer that is already an object is returned unchanged; anything else is handed to
// SupabaseClient::asObject and the result checked, so both object and text answers come back as
// one QJsonObject.
QJsonObject UserManageService::decode(const QJsonValue& answer, const QString& name)
{
    if (answer.isObject())
        return answer.toObject();
    const QJsonObject decoded = backend::SupabaseClient::asObject(answer);
    // An empty result counts as a failure unless the answer was the text "{}" (blanks around it
    // allowed), so a real empty object still passes while any other empty decoding throws
    // BackendError naming the call.
    if (decoded.isEmpty() && !(answer.isString() && answer.toString().trimmed() == QLatin1String("{}")))
        throw backend::BackendError(name + QStringLiteral(": the answer is not an object"));
    return decoded;
}

QCoro::Task<QJsonObject> UserManageService::loadAccounts(backend::SupabaseClient* client, QString uid)
{
    const QJsonObject params { { QStringLiteral("p_uid"), uid } };
    co_return decode(co_await connected(client).rpc(QStringLiteral("get_client_accounts"), params),
                     QStringLiteral("get_client_accounts"));
}

QCoro::Task<QJsonObject> UserManageService::loadUsers(backend::SupabaseClient* client, QString uid,
                                                      std::optional<QString> username)
{
    // With no username the key is still sent, as JSON null rather than an empty string; a given
    // username is only trimmed, not normalised as in editUser.
    const QJsonObject body { { QStringLiteral("action"), QStringLiteral("load_users") },
                             { QStringLiteral("uid"), uid },
                             { QStringLiteral("username"),
                               username ? QJsonValue(username->trimmed()) : QJsonValue(QJsonValue::Null) } };
    co_return decode(co_await connected(client).invokeFunction(QStringLiteral("manage_users"), body),
                     QStringLiteral("manage_users"));
}

QCoro::Task<QJsonObject> UserManageService::editUser(backend::SupabaseClient* client, QString newRole,
                                                     QString newUsername, QString targetUsername, QString uid)
{
    // The target user is found by its normalised username, so the target must be given in the same
    // normalised form the server holds.
    const QJsonObject body { { QStringLiteral("uid"), uid },
                             { QStringLiteral("target_username"), normalizeUsername(targetUsername) },
                             { QStringLiteral("new_username"), normalizeUsername(newUsername) },
                             { QStringLiteral("new_role"), newRole.trimmed() } };
    co_return decode(co_await OwnerCall::function(client, QStringLiteral("edit_user"), body),
                     QStringLiteral("edit_user"));
}

QCoro::Task<QJsonObject> UserManageService::addClientAccount(backend::SupabaseClient* client, QString businessCategory,
                                                             QString currentUid, QString email, QString password,
                                                             QString accountName)
{
    // The device is always "pc" and the account name travels under the key pharmacy_name; the
    // password is trimmed too, so blanks at its ends never reach the server.
    const QJsonObject body { { QStringLiteral("current_uid"), currentUid },
                             { QStringLiteral("device"), QStringLiteral("pc") },
                             { QStringLiteral("pharmacy_name"), accountName.trimmed() },
                             { QStringLiteral("business_category"), businessCategory.trimmed() },
                             { QStringLiteral("email"), email.trimmed() },
                             { QStringLiteral("password"), password.trimmed() } };
    co_return decode(co_await OwnerCall::function(client, QStringLiteral("add_client_account"), body),
                     QStringLiteral("add_client_account"));
}

QCoro::Task<QJsonObject> UserManageService::assignFirstOwner(backend::SupabaseClient* client, QString newUsername,
                                                             QString oldUsername, QString uid)
{
    // Uses the same manage_users function as loadUsers, told apart by the action field, but goes
    // through OwnerCall because it changes data.
    const QJsonObject body { { QStringLiteral("action"), QStringLiteral("assign_first_owner") },
                             { QStringLiteral("uid"), uid },
                             { QStringLiteral("old_username"), normalizeUsername(oldUsername) },
                             { QStringLiteral("new_username"), normalizeUsername(newUsername) } };
    co_return decode(co_await OwnerCall::function(client, QStringLiteral("manage_users"), body),
                     QStringLiteral("manage_users"));
}

QCoro::Task<QJsonObject> UserManageService::loadPaymentMethods(backend::SupabaseClient* client, QString uid)
{
    const QJsonObject params { { QStringLiteral("p_uid"), uid } };
    co_return decode(co_await connected(client).rpc(QStringLiteral("get_client_payment_methods"), params),
                     QStringLiteral("get_client_payment_methods"));
}

QCoro::Task<QJsonObject> UserManageService::addPaymentMethod(backend::SupabaseClient* client, QString methodName,
                                                             QString uid)
{
    const QJsonObject params { { QStringLiteral("p_uid"), uid },
                               { QStringLiteral("p_method_name"), methodName.trimmed() } };
    // Unlike loadPaymentMethods, this RPC goes through OwnerCall::rpc since adding a method is an
    // owner-only change.
    co_return decode(co_await OwnerCall::rpc(client, QStringLiteral("add_client_payment_method"), params),
                     QStringLiteral("add_client_payment_method"));
}

QCoro::Task<std::optional<QJsonObject>> UserManageService::loadStaffRow(backend::SupabaseClient* client, QString uid,
                                                                        QString username)
{
    // The row is returned as maybeSingle gives it, without decode; an empty optional means no row
    // matches both uid and username.
    co_return co_await connected(client)
        .from(QStringLiteral("control_logusers"))
        .select(QStringLiteral("uid, username, role, active"))
        .eq(QStringLiteral("uid"), uid)
        .eq(QStringLiteral("username"), username)
        .maybeSingle();
}
