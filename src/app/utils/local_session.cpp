/*
 * Keeps the signed-in record as five string preferences, protecting user_key and session with
 * SecretProtector on write and unprotecting them on read. The awaitable versions call the
 * immediate ones and finish without suspending, and they drop the success flags of save and clear.
 * signedInUid reads the record directly and turns a missing record or a blank uid into a
 * ScreenError.
 */
#include "utils/local_session.h"

#include "platform/preferences.h"
#include "platform/secret_protector.h"
#include "utils/screen_error.h"

const QString LocalSession::kUid = QStringLiteral("uid");
const QString LocalSession::kUserKey = QStringLiteral("user_key");
const QString LocalSession::kUsername = QStringLiteral("username");
const QString LocalSession::kUsermail = QStringLiteral("usermail");
const QString LocalSession::kSession = QStringLiteral("session");

namespace {

// Only these two values pass through SecretProtector; the other three are stored as given.
bool isSecret(const QString& key)
{
    return key == LocalSession::kUserKey || key == LocalSession::kSession;
}

} // namespace

const QStringList& LocalSession::keys()
{
    static const QStringList k { kUid, kUserKey, kUsername, kUsermail, kSession };
    return k;
}

std::optional<QMap<QString, QString>> LocalSession::loadNow(const Preferences& prefs)
{
    QMap<QString, QString> record;
    for (const QString& key : keys()) {
        const std::optional<QString> value = prefs.getString(key);
        // Stops at the first missing key, so a partly written record reads as no record at all.
        if (!value)
            return std::nullopt;
        record.insert(key, isSecret(key) ? SecretProtector::unprotect(*value) : *value);
    }
    return record;
}

bool LocalSession::saveNow(Preferences& prefs, const QString& uid, const QString& userKey, const QString& username,
                           const QString& usermail, const QString& session)
{
    // Each write comes before the && ok, so a failed write never skips the later ones; for
    // example, a failed username write still stores usermail and session, and ok ends false.
    bool ok = prefs.setString(kUid, uid);
    ok = prefs.setString(kUserKey, SecretProtector::protect(userKey)) && ok;
    ok = prefs.setString(kUsername, username) && ok;
    ok = prefs.setString(kUsermail, usermail) && ok;
    ok = prefs.setString(kSession, SecretProtector::protect(session)) && ok;
    return ok;
}

bool LocalSession::clearNow(Preferences& prefs)
{
    return prefs.removeAll(keys());
}

QCoro::Task<std::optional<QMap<QString, QString>>> LocalSession::load(Preferences& prefs)
{
    co_return loadNow(prefs);
}

QCoro::Task<> LocalSession::save(Preferences& prefs, const QString& uid, const QString& userKey,
                                 const QString& username, const QString& usermail, const QString& session)
{
    saveNow(prefs, uid, userKey, username, usermail, session);
    co_return;
}

QCoro::Task<> LocalSession::clear(Preferences& prefs)
{
    clearNow(prefs);
    co_return;
}

QCoro::Task<QString> LocalSession::signedInUid(Preferences& prefs)
{
    const auto record = loadNow(prefs);
    if (!record)
        throw ScreenError(QStringLiteral("Session not found."));
    // Trimmed, so a uid made only of spaces counts as blank.
    const QString uid = record->value(kUid).trimmed();
    if (uid.isEmpty())
        throw ScreenError(QStringLiteral("Current user UID not found."));
    co_return uid;
}
