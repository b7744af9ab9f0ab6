#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace localbackend {

struct CallContext;

/// Which staff user of the account makes a call. Every staff user signs in with the account's e-mail, so the
/// auth token names only the account; the session token that login_user_check issued to the user travels in the
/// request header `x-staff-session` and is matched against the digest kept in the user's `control_logusers` row.
class StaffSession
{
public:
    /// What a staff-user row keeps of a session token (the token itself is never stored).
    static QString digest(const QString& token);
    /// The calling staff user's row: the account's row whose session digest matches the header and whose session
    /// is still live; nothing for a missing or stale header.
    static std::optional<QJsonObject> callerRow(const CallContext& ctx);
    /// The row holds a session, and the auth session that took it is still signed in.
    static bool sessionLive(const CallContext& ctx, const QJsonObject& row);
    /// The row's role, trimmed and in lower case, is "owner" and its `active` is the boolean true.
    static bool isActiveOwner(const QJsonObject& row);
    /// The caller is the account's active owner.
    static bool callerIsActiveOwner(const CallContext& ctx);
    /// Refuses (403) a call whose account id is not the signed-in account's.
    static void requireOwnAccount(const CallContext& ctx, const QString& uid);
};

} // namespace localbackend
