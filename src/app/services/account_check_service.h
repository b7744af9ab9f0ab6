#pragma once

#include "core_export.h"

#include <QJsonObject>
#include <QString>

#include <qcorotask.h>

#include <functional>

namespace backend {
class SupabaseClient;
}

/// Asks the backend what the signed-in staff user may do: its access status word and its role.
class CORVANTA_CORE_EXPORT AccountCheckService
{
public:
    using Check = std::function<QCoro::Task<QJsonObject>(const QString& accountId, const QString& userName)>;

    /// The decoded answer of check_owner_role (`status`, `role`) through `client`. Throws when there is no
    /// client, the call fails or the answer is not a JSON object.
    static QCoro::Task<QJsonObject> check(backend::SupabaseClient* client, QString accountId, QString userName);
    /// The check bound to `client`, which must outlive it: the access guard's role check.
    static Check over(backend::SupabaseClient* client);
};
