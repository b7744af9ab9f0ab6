#include "backend/supabase_client.h"

#include <QDateTime>

namespace backend {

// The stored form is the token answer itself (plus expires_at), as the platform's own clients keep it.
QJsonObject AuthSession::toJson() const
{
    QJsonObject o;
    o["access_token"] = accessToken;
    o["refresh_token"] = refreshToken;
    o["token_type"] = tokenType.isEmpty() ? QStringLiteral("bearer") : tokenType;
    o["expires_at"] = expiresAt;
    o["expires_in"] = qMax<qint64>(0, expiresAt - QDateTime::currentSecsSinceEpoch());
    QJsonObject u = user;
    if (!userId.isEmpty())
        u["id"] = userId;
    if (!email.isEmpty())
        u["email"] = email;
    o["user"] = u;
    return o;
}

AuthSession AuthSession::fromJson(const QJsonObject& o)
{
    AuthSession s;
    s.accessToken = o.value("access_token").toString();
    s.refreshToken = o.value("refresh_token").toString();
    s.tokenType = o.value("token_type").toString();
    // A stored session has only a meaningful expires_at; a fresh token answer may lack it (the auth code
    // then prefers expires_in anyway, which no skewed server clock can spoil).
    if (o.contains("expires_at"))
        s.expiresAt = o.value("expires_at").toInteger();
    else if (o.contains("expires_in"))
        s.expiresAt = QDateTime::currentSecsSinceEpoch() + o.value("expires_in").toInteger();
    s.user = o.value("user").toObject();
    s.userId = s.user.value("id").toString();
    s.email = s.user.value("email").toString();
    return s;
}

} // namespace backend
