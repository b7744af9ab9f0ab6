/*
 * Decides owner status in two virtual steps that loadIsOwner runs in order. loadIdentity reads the
 * uid and user name from the local session record. checkAccount then asks the backend function
 * check_owner_role about that pair. Both virtual steps call the static versions, which can also be
 * used without an instance.
 */
#include "services/settings_role_check.h"

#include "core/log_categories.h"
#include "utils/local_session.h"

#include "backend/supabase_client.h"
#include "platform/preferences.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

SettingsRoleCheck::SettingsRoleCheck(backend::SupabaseClient* client, Preferences* prefs)
    : m_client(client)
    , m_prefs(prefs)
{
}

std::optional<SettingsRoleCheck::Identity> SettingsRoleCheck::loadStoredIdentity(const Preferences* prefs)
{
    if (!prefs)
        return std::nullopt;
    const auto record = LocalSession::loadNow(*prefs);
    if (!record)
        return std::nullopt;
    // The values are taken as stored; trimming and the empty checks happen in loadIsOwner.
    return Identity { record->value(LocalSession::kUid), record->value(LocalSession::kUsername) };
}

QCoro::Task<QVariantMap> SettingsRoleCheck::checkOwnerRole(backend::SupabaseClient* client, QString uid,
                                                           QString username)
{
    if (!client)
        throw std::runtime_error("Backend not available");
    QJsonObject body;
    body.insert("uid", uid);
    body.insert("username", username);
    const QJsonValue answer = co_await client->invokeFunction(QStringLiteral("check_owner_role"), body);
    // An object answer is used as it is, and a string is parsed as JSON. Anything else throws,
    // including a string that does not parse to a JSON object.
    if (answer.isObject())
        co_return answer.toObject().toVariantMap();
    if (answer.isString()) {
        const QJsonDocument doc = QJsonDocument::fromJson(answer.toString().toUtf8());
        if (doc.isObject())
            co_return doc.object().toVariantMap();
    }
    throw std::runtime_error("check_owner_role did not answer with an object");
}

QCoro::Task<bool> SettingsRoleCheck::loadIsOwner()
{
    // Starts false, so every caught failure, including one thrown by either step, answers not the
    // owner.
    bool owner = false;
    try {
        const std::optional<Identity> identity = loadIdentity();
        if (!identity)
            throw std::runtime_error("Session not found.");
        const QString uid = identity->uid.trimmed();
        const QString username = identity->username.trimmed();
        if (uid.isEmpty() || username.isEmpty())
            throw std::runtime_error("Session uid or username missing.");
        const QVariantMap answer = co_await checkAccount(uid, username);
        // For example, a role of " Owner " becomes "owner" and counts; a missing role gives an
        // empty text and does not.
        const QString role = answer.value("role").toString().trimmed().toLower();
        owner = role == QLatin1String("owner");
        qCDebug(lcAccess).noquote() << "SETTINGS CURRENT ROLE = " + role;
        qCDebug(lcAccess).noquote() << QStringLiteral("SETTINGS IS OWNER = ") + (owner ? "true" : "false");
    } catch (const backend::BackendError& e) {
        qCDebug(lcAccess).noquote() << "Settings load error: " + e.message();
        owner = false;
    } catch (const std::exception& e) {
        qCDebug(lcAccess).noquote() << "Settings load error: " + QString::fromUtf8(e.what());
        owner = false;
    }
    co_return owner;
}
