#pragma once

#include "core/core_export.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

class RouteNavigator;

/// The signed-in staff user's record in the preferences (`uid`, `user_key`, `username`,
/// `usermail`, `session`), read and removed together, as the access checks need it.
class CORVANTA_CORE_EXPORT LocalSessionAccess
{
public:
    static const QStringList& keys();
    /// All five values, or nothing when any key is missing.
    static std::optional<QHash<QString, QString>> load();
    static void clear();
};
