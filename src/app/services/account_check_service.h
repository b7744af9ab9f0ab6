#pragma once

#include "core_export.h"

#include <QJsonObject>
#include <QString>

#include <qcorotask.h>

/// Asks the backend what the signed-in staff user may do: its access status word and its role.
class CORVANTA_CORE_EXPORT AccountCheckService
{
public:
    /// The decoded answer of check_owner_role (`status`, `role`). Throws when the call fails or the
    /// answer is not a JSON object.
    static QCoro::Task<QJsonObject> check(const QString& accountId, const QString& userName);
};
