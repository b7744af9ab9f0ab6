#include "services/owner_call.h"

#include "utils/local_session.h"

const QByteArray OwnerCall::kHeader = QByteArrayLiteral("x-staff-session");

backend::RequestHeaders OwnerCall::headers()
{
    const auto record = LocalSession::loadNow();
    const QString token = record ? record->value(LocalSession::kSession).trimmed() : QString();
    if (token.isEmpty())
        return {};
    return { { kHeader, token.toUtf8() } };
}

QCoro::Task<QJsonValue> OwnerCall::rpc(QString name, QJsonObject params, int timeoutMs)
{
    co_return co_await supabase().rpc(name, params, timeoutMs, headers());
}

QCoro::Task<QJsonValue> OwnerCall::function(QString name, QJsonObject body)
{
    co_return co_await supabase().invokeFunction(name, body, 0, headers());
}
