/*
 * Attaches the signed-in staff user's session token to backend calls. headers() reads the local
 * session record afresh on every call, and rpc() and function() hand those headers to the client
 * together with the call.
 */
#include "services/owner_call.h"

#include "utils/local_session.h"

#include <stdexcept>

const QByteArray OwnerCall::kHeader = QByteArrayLiteral("x-staff-session");

backend::RequestHeaders OwnerCall::headers(const Preferences* prefs)
{
    if (!prefs)
        return {};
    const auto record = LocalSession::loadNow(*prefs);
    // A token made only of blanks counts as none, so no header is sent rather than an empty one.
    const QString token = record ? record->value(LocalSession::kSession).trimmed() : QString();
    if (token.isEmpty())
        return {};
    return { { kHeader, token.toUtf8() } };
}

QCoro::Task<QJsonValue> OwnerCall::rpc(backend::SupabaseClient* client, QString name, QJsonObject params, int timeoutMs)
{
    // Thrown inside the coroutine body, so the failure reaches the caller through the task it
    // awaits.
    if (!client)
        throw std::runtime_error("Not connected to the backend.");
    co_return co_await client->rpc(name, params, timeoutMs, headers(client->preferences()));
}

QCoro::Task<QJsonValue> OwnerCall::function(backend::SupabaseClient* client, QString name, QJsonObject body)
{
    if (!client)
        throw std::runtime_error("Not connected to the backend.");
    co_return co_await client->invokeFunction(name, body, 0, headers(client->preferences()));
}
