#include "utils/local_session_access.h"

#include "utils/local_session.h"

// The access checks read the same record as everyone else, through LocalSession, so that values kept
// sealed on Windows come back readable here too.
const QStringList& LocalSessionAccess::keys()
{
    static const QStringList k { LocalSession::kUid, LocalSession::kUserKey, LocalSession::kUsername,
                                 LocalSession::kUsermail, LocalSession::kSession };
    return k;
}

std::optional<QHash<QString, QString>> LocalSessionAccess::load()
{
    const auto record = LocalSession::loadNow();
    if (!record)
        return std::nullopt;
    QHash<QString, QString> out;
    for (auto it = record->cbegin(); it != record->cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

void LocalSessionAccess::clear()
{
    LocalSession::clearNow();
}
