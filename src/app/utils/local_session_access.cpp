#include "utils/local_session_access.h"

#include "platform/preferences.h"

const QStringList& LocalSessionAccess::keys()
{
    static const QStringList k { QStringLiteral("uid"), QStringLiteral("user_key"), QStringLiteral("username"),
                                 QStringLiteral("usermail"), QStringLiteral("session") };
    return k;
}

std::optional<QHash<QString, QString>> LocalSessionAccess::load()
{
    Preferences& prefs = Preferences::instance();
    QHash<QString, QString> record;
    for (const QString& key : keys()) {
        const std::optional<QString> value = prefs.getString(key);
        if (!value)
            return std::nullopt;
        record.insert(key, *value);
    }
    return record;
}

void LocalSessionAccess::clear()
{
    Preferences::instance().removeAll(keys());
}
