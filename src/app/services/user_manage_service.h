#pragma once

#include "core_export.h"

#include <QJsonObject>
#include <QString>

#include <qcorotask.h>

#include <optional>

namespace backend {
class SupabaseClient;
}

/// The backend calls of user management and of the payment-method page. Each answers the backend's answer as an
/// object, whether it came as JSON text or as an object; an answer that is neither fails the call, and errors of
/// the backend client pass to the caller. Changes that only the owner may make go through OwnerCall, which tells
/// the server which staff user asks. Every call goes through the given client, which must outlive it; none fails
/// the call.
class CORVANTA_CORE_EXPORT UserManageService
{
public:
    /// `get_client_accounts` with `p_uid`: {status, accounts: [{account_uid, name, gmail}]}.
    static QCoro::Task<QJsonObject> loadAccounts(backend::SupabaseClient* client, QString uid);
    /// `manage_users` "load_users" with `uid` and `username` trimmed (null when none is given):
    /// {status, has_owner, users: [{username, role, active, name, user_key}]}.
    static QCoro::Task<QJsonObject> loadUsers(backend::SupabaseClient* client, QString uid,
                                              std::optional<QString> username);
    /// `edit_user` with `uid`, `target_username` and `new_username` (both normalised) and `new_role` (trimmed).
    static QCoro::Task<QJsonObject> editUser(backend::SupabaseClient* client, QString newRole, QString newUsername,
                                             QString targetUsername, QString uid);
    /// `add_client_account` with `current_uid`, `device` "pc", and the account name (as `pharmacy_name`), business
    /// category, e-mail and password, each trimmed.
    static QCoro::Task<QJsonObject> addClientAccount(backend::SupabaseClient* client, QString businessCategory,
                                                     QString currentUid, QString email, QString password,
                                                     QString accountName);
    /// `manage_users` "assign_first_owner" with `uid`, `old_username` and `new_username` (both normalised).
    static QCoro::Task<QJsonObject> assignFirstOwner(backend::SupabaseClient* client, QString newUsername,
                                                     QString oldUsername, QString uid);
    /// `get_client_payment_methods` with `p_uid`: {status, message, methods}.
    static QCoro::Task<QJsonObject> loadPaymentMethods(backend::SupabaseClient* client, QString uid);
    /// `add_client_payment_method` with `p_uid` and the name trimmed as `p_method_name`: {status, message};
    /// status "ok", "owner_blocked" or "duplicate", anything else a failure.
    static QCoro::Task<QJsonObject> addPaymentMethod(backend::SupabaseClient* client, QString methodName, QString uid);

    /// The columns "uid, username, role, active" of the staff user's `control_logusers` row; nothing when there is
    /// none, an error when more than one matches.
    static QCoro::Task<std::optional<QJsonObject>> loadStaffRow(backend::SupabaseClient* client, QString uid,
                                                                QString username);

private:
    /// Trims, then turns every run of whitespace into one blank.
    static QString normalizeUsername(const QString& text);
    static QJsonObject decode(const QJsonValue& answer, const QString& name);
};
