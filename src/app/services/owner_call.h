#pragma once

#include "backend/supabase_client.h"
#include "core_export.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <qcorotask.h>

class Preferences;

/// Calls that only the account's active owner may make (adding a payment method, editing a user, adding an
/// account, assigning the first owner, deleting the account's data). Every staff user signs in with the account's
/// e-mail, so the auth session cannot tell the server who calls: these calls carry the signed-in staff user's
/// session token from the local session record in the header `x-staff-session`, which the server checks against
/// the user's row. The record is the one kept in the client's own store, beside its auth session. The token is a
/// secret: it is never written to the debug console or any other log.
class CORVANTA_CORE_EXPORT OwnerCall
{
public:
    static const QByteArray kHeader;

    /// The header for the session record kept in `prefs`; empty when there is no store, no record or it holds no
    /// token (the server then refuses the call).
    static backend::RequestHeaders headers(const Preferences* prefs);

    /// Through `client`, which must outlive the call; none fails it. `timeoutMs` 0 keeps the client's default limit.
    static QCoro::Task<QJsonValue> rpc(backend::SupabaseClient* client, QString name, QJsonObject params,
                                       int timeoutMs = 0);
    static QCoro::Task<QJsonValue> function(backend::SupabaseClient* client, QString name, QJsonObject body);
};
