#pragma once

#include "local_backend/attempt_limiter.h"
#include "local_backend/caller.h"
#include "local_backend/http_request.h"
#include "local_backend/http_response.h"
#include "local_backend/jwt_codec.h"

#include "common/sqlite_db.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <optional>

namespace localbackend {

/// The /auth/v1 endpoints: accounts with salted PBKDF2 password hashes, sessions, signed access
/// tokens and single-use refresh tokens (stored only as hashes).
/// Password hashes are worked out on a thread pool, never on the event loop: a sign-in or sign-up
/// is answered when its hash is done, and every other caller is served meanwhile. An unknown
/// e-mail address costs a hash too, so timing does not tell who has an account. Attempts are
/// limited per client address and per e-mail address (429 with Retry-After).
class AuthService
{
public:
    struct Settings
    {
        int accessTokenSeconds = 3600;
        int passwordIterations = 100000;
        QString issuer;
        int attemptsPerAddress = 300;
        int attemptsPerEmail = 30;
        int attemptWindowSeconds = 300;
    };

    /// A refused call: status and the auth server's error body.
    struct Refusal
    {
        int status;
        QString errorCode;
        QString message;
        QString oauthError = {}; // the older {error} field, when it differs from errorCode
        int retryAfterSeconds = 0;
    };

    /// Sends an answer that was not ready when handle() returned.
    using Reply = std::function<void(const HttpResponse& response)>;

    AuthService(SqliteDb& db, const JwtCodec& jwt);
    ~AuthService();
    void init();
    Settings& settings() { return m_settings; }
    /// Applies the attempt limits of the settings.
    void applyLimits();
    /// Called with a session's id when it is signed out or revoked.
    void setRevokedHandler(std::function<void(const QString& sessionId)> handler) { m_revoked = std::move(handler); }

    /// `path` is what follows /auth/v1/. The caller comes from the bearer token (checked by the caller
    /// of this, except for revoked sessions, checked here). No answer means that `reply` gets it later.
    std::optional<HttpResponse> handle(const HttpRequest& request, const QString& path, const QString& redirectTo,
                                       const std::optional<Caller>& caller, const Reply& reply);

    /// Throws Refusal.
    QString createUser(const QString& email, const QString& password);
    QString issueAccessToken(const QString& uid, int expiresInSeconds, const QString& sessionId = {});
    std::optional<QJsonObject> userById(const QString& uid) const;
    QString userIdByEmail(const QString& email) const;
    bool sessionActive(const QString& sessionId) const;

    static HttpResponse refusalResponse(const Refusal& refusal);

private:
    std::optional<HttpResponse> signUp(const QJsonObject& body, const QString& peer, const Reply& reply);
    std::optional<HttpResponse> passwordGrant(const QJsonObject& body, const QString& peer, const Reply& reply);
    void checkAttempts(const QString& peer, const QString& email);
    /// Hashes on the pool, then calls done on this thread with the hash.
    void hashLater(const QString& password, const QByteArray& salt, int iterations,
                   std::function<void(const QByteArray& hash)> done);
    /// Answers a new session for the user `userId` names, or the refusal or failure it (or the session) throws.
    void replySession(const Reply& reply, const std::function<QString()>& userId);
    void insertUser(const QString& id, const QString& email, const QByteArray& salt, const QByteArray& hash,
                    int iterations);
    HttpResponse refreshGrant(const QJsonObject& body);
    HttpResponse logout(const std::optional<Caller>& caller, const QString& scope);
    HttpResponse currentUser(const std::optional<Caller>& caller);

    QJsonObject sessionAnswer(const QString& uid, const QString& sessionId, const QString& refreshToken);
    QString newSession(const QString& uid);
    QString newRefreshToken(const QString& uid, const QString& sessionId);
    void revokeSession(const QString& sessionId);
    static QByteArray derive(const QString& password, const QByteArray& salt, int iterations);
    static QString normalisedEmail(const QString& email);
    static void checkEmail(const QString& email, bool requireShape);
    static QByteArray tokenHash(const QString& token);

    SqliteDb& m_db;
    const JwtCodec& m_jwt;
    Settings m_settings;
    std::function<void(const QString&)> m_revoked;
    AttemptLimiter m_perAddress;
    AttemptLimiter m_perEmail;
    QByteArray m_dummySalt;
    int m_hashing = 0;
    QObject m_context; // receives finished hashes on the event-loop thread
    QThreadPool m_pool;
};

} // namespace localbackend
