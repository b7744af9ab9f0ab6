#pragma once

#include "core/core_export.h"

#include <QString>
#include <QVariantMap>

#include <qcorotask.h>

#include <functional>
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
    /// The stored session's account id and user name; nothing when no session record is stored.
    using IdentityLoader = std::function<std::optional<Identity>()>;
    /// The access check's answer for an account id and user name; throws on failure.
    using AccountCheck = std::function<QCoro::Task<QVariantMap>(QString uid, QString username)>;

    /// Defaults: the five session keys in the preference store (all of them or none), and the edge
    /// function "check_owner_role" on the shared backend client.
    static IdentityLoader& identityLoader();
    static AccountCheck& accountCheck();
    static void reset();

    /// True only for the role "owner" (any case, blanks around it ignored). Every failure is written
    /// to the debug console and counts as not the owner; it never throws.
    static QCoro::Task<bool> loadIsOwner();

    /// The session record the default loader reads.
    static std::optional<Identity> loadStoredIdentity();
    /// Calls "check_owner_role" with {"uid", "username"}; an answer given as JSON text is decoded.
    static QCoro::Task<QVariantMap> checkOwnerRole(QString uid, QString username);
};
