#pragma once

#include "core_export.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <optional>

class Preferences;

/// The signed-in staff user on this machine: five preference values written and removed together.
/// `session` and `user_key` are secrets: they are kept protected for the user (see SecretProtector)
/// and never written to the diagnostic console. Every operation works on the store it is given.
class CORVANTA_CORE_EXPORT LocalSession
{
public:
    static const QString kUid;
    static const QString kUserKey;
    static const QString kUsername;
    static const QString kUsermail;
    static const QString kSession;
    /// The five keys, in the order above.
    static const QStringList& keys();

    /// The five values by key, or nothing when any of them is missing.
    static QCoro::Task<std::optional<QMap<QString, QString>>> load(Preferences& prefs);
    static QCoro::Task<> save(Preferences& prefs, const QString& uid, const QString& userKey, const QString& username,
                              const QString& usermail, const QString& session);
    static QCoro::Task<> clear(Preferences& prefs);
    /// The signed-in user's auth id; throws a ScreenError "Session not found." when there is no record and
    /// "Current user UID not found." when its id is blank.
    static QCoro::Task<QString> signedInUid(Preferences& prefs);

    // The same, without waiting: the store answers at once.
    static std::optional<QMap<QString, QString>> loadNow(const Preferences& prefs);
    static bool saveNow(Preferences& prefs, const QString& uid, const QString& userKey, const QString& username,
                        const QString& usermail, const QString& session);
    static bool clearNow(Preferences& prefs);
};
