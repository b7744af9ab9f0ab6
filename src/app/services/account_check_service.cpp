#include "services/account_check_service.h"

#include "backend/supabase_client.h"

#include <QJsonDocument>

QCoro::Task<QJsonObject> AccountCheckService::check(const QString& accountId, const QString& userName)
{
    const QJsonObject body { { QStringLiteral("uid"), accountId }, { QStringLiteral("username"), userName } };
    const QJsonValue answer = co_await supabase().invokeFunction(QStringLiteral("check_owner_role"), body);
    if (answer.isObject())
        co_return answer.toObject();
    if (answer.isString()) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(answer.toString().toUtf8(), &error);
        if (doc.isObject())
            co_return doc.object();
    }
    throw backend::BackendError(QStringLiteral("check_owner_role: the answer is not an object"));
}
