#pragma once

#include "core_export.h"

#include <QString>
#include <QVariantMap>

#include <qcorotask.h>

#include <optional>

/// Whether the signed-in staff user is the account's owner, as the settings shell decides it when it
/// opens: the role that the access check of the backend reports for the stored account and user name.
class CORVANTA_CORE_EXPORT SettingsRoleCheck
{
public:
    struct Identity
    {
        QString uid;
        QString username;
    };

    virtual ~SettingsRoleCheck() = default;

    /// The account id and user name to check; nothing when no session is stored. The program's:
    /// the five session keys in the preference store (all of them or none).
    virtual std::optional<Identity> loadIdentity() { return loadStoredIdentity(); }
    /// The access check's answer for an account id and user name; throws on failure. The program's:
    /// the edge function "check_owner_role" on the shared backend client.
    virtual QCoro::Task<QVariantMap> checkAccount(QString uid, QString username)
    {
        return checkOwnerRole(std::move(uid), std::move(username));
    }

    /// True only for the role "owner" (any case, blanks around it ignored). Every failure is written
    /// to the debug console and counts as not the owner; it never throws. The check must outlive it.
    QCoro::Task<bool> loadIsOwner();

    /// The program's check, for pages given none.
    static SettingsRoleCheck& program();
    /// The session record the program's check reads.
    static std::optional<Identity> loadStoredIdentity();
    /// Calls "check_owner_role" with {"uid", "username"}; an answer given as JSON text is decoded.
    static QCoro::Task<QVariantMap> checkOwnerRole(QString uid, QString username);
};
