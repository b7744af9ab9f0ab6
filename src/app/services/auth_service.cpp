/*
 * Creates accounts through the client's auth service and returns the new user's id.
 */
#include "services/auth_service.h"

#include "backend/supabase_client.h"

#include <stdexcept>

AuthService::AuthService(backend::SupabaseClient& client)
    : m_client(&client)
{
}

QCoro::Task<QString> AuthService::signUp(const QString& email, const QString& password)
{
    backend::SupabaseClient* client = m_client;
    const backend::AuthSession session = co_await client->auth().signUp(email, password);
    // The session's user id comes first; when it is empty, the user object's id field is used.
    // When both are empty, the signup fails.
    QString id = session.userId;
    if (id.isEmpty())
        id = session.user.value(QStringLiteral("id")).toString();
    if (id.isEmpty())
        throw std::runtime_error("Signup failed");
    co_return id;
}
