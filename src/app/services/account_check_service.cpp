/*
 * Calls the backend function check_owner_role with the account id and user name, and returns its
 * answer as a JSON object. over binds one client into a check that can be called again and again.
 */
#include "services/account_check_service.h"

#include "backend/supabase_client.h"

#include <QJsonDocument>

QCoro::Task<QJsonObject> AccountCheckService::check(backend::SupabaseClient* client, QString accountId,
                                                    QString userName)
{
    if (!client)
        throw backend::BackendError(QStringLiteral("Backend not available"));
    const QJsonObject body { { QStringLiteral("uid"), accountId }, { QStringLiteral("username"), userName } };
    const QJsonValue answer = co_await client->invokeFunction(QStringLiteral("check_owner_role"), body);
    if (answer.isObject())
        co_return answer.toObject();
    // A string answer is parsed as JSON text; a parse error or a document that is not an object
    // falls through to the throw below.
    if (answer.isString()) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(answer.toString().toUtf8(), &error);
        if (doc.isObject())
            co_return doc.object();
    }
    throw backend::BackendError(QStringLiteral("check_owner_role: the answer is not an object"));
}

AccountCheckService::Check AccountCheckService::over(backend::SupabaseClient* client)
{
    // Captures the raw pointer, so the client must outlive every call of the returned check.
    return [client](const QString& accountId, const QString& userName) { return check(client, accountId, userName); };
}
