#pragma once

#include "core_export.h"

#include <QString>
#include <QVariantMap>

#include <qcorotask.h>

#include <optional>

class Preferences;

namespace backend {
class SupabaseClient;
}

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

    /// The check over `client` and the store `prefs` holding the local session record (none: no identity, no
    /// answer). Both must outlive the check.
    SettingsRoleCheck(backend::SupabaseClient* client, Preferences* prefs);
    virtual ~SettingsRoleCheck() = default;

    /// The account id and user name to check; nothing when no session is stored. The base check's: the five
    /// session keys in its store (all of them or none).
    virtual std::optional<Identity> loadIdentity() { return loadStoredIdentity(m_prefs); }
    /// The access check's answer for an account id and user name; throws on failure. The base check's: the
    /// edge function "check_owner_role" on its client.
    virtual QCoro::Task<QVariantMap> checkAccount(QString uid, QString username)
    {
        return checkOwnerRole(m_client, std::move(uid), std::move(username));
    }

    /// True only for the role "owner" (any case, blanks around it ignored). Every failure is written
    /// to the debug console and counts as not the owner; it never throws. The check must outlive it.
    QCoro::Task<bool> loadIsOwner();

    /// The session record in `prefs`; nothing without a store.
    static std::optional<Identity> loadStoredIdentity(const Preferences* prefs);
    /// Calls "check_owner_role" with {"uid", "username"} through `client`; an answer given as JSON text is
    /// decoded. Throws without a client.
    static QCoro::Task<QVariantMap> checkOwnerRole(backend::SupabaseClient* client, QString uid, QString username);

private:
    backend::SupabaseClient* m_client;
    Preferences* m_prefs;
};
