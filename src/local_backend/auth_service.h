#pragma once

#include "local_backend/caller.h"
#include "local_backend/http_request.h"
#include "local_backend/http_response.h"
#include "local_backend/jwt_codec.h"

#include "platform/sqlite_db.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace localbackend {

/// The /auth/v1 endpoints: accounts with salted PBKDF2 password hashes, sessions, signed access
/// tokens and single-use refresh tokens (stored only as hashes).
class AuthService
{
public:
    struct Settings
    {
        int accessTokenSeconds = 3600;
        int passwordIterations = 100000;
        QString issuer;
    };

    /// A refused call: status and the auth server's error body.
    struct Refusal
    {
        int status;
        QString errorCode;
        QString message;
    };

    AuthService(SqliteDb& db, const JwtCodec& jwt);
    void init();
    Settings& settings() { return m_settings; }

    /// `path` is what follows /auth/v1/. The caller comes from the bearer token (checked by the caller
    /// of this, except for revoked sessions, checked here).
    HttpResponse handle(const HttpRequest& request, const QString& path, const QString& redirectTo,
                        const std::optional<Caller>& caller);

    /// Throws Refusal.
    QString createUser(const QString& email, const QString& password);
    QString issueAccessToken(const QString& uid, int expiresInSeconds, const QString& sessionId = {});
    std::optional<QJsonObject> userById(const QString& uid) const;
    QString userIdByEmail(const QString& email) const;
    bool sessionActive(const QString& sessionId) const;

    static HttpResponse refusalResponse(const Refusal& refusal);

private:
    HttpResponse signUp(const QJsonObject& body);
    HttpResponse passwordGrant(const QJsonObject& body);
    HttpResponse refreshGrant(const QJsonObject& body);
    HttpResponse logout(const std::optional<Caller>& caller, const QString& scope);
    HttpResponse currentUser(const std::optional<Caller>& caller);

    QJsonObject sessionAnswer(const QString& uid, const QString& sessionId, const QString& refreshToken);
    QString newSession(const QString& uid);
    QString newRefreshToken(const QString& uid, const QString& sessionId);
    void revokeSession(const QString& sessionId);
    QByteArray derive(const QString& password, const QByteArray& salt, int iterations) const;
    static QString normalisedEmail(const QString& email);
    static QByteArray tokenHash(const QString& token);

    SqliteDb& m_db;
    const JwtCodec& m_jwt;
    Settings m_settings;
};

} // namespace localbackend
