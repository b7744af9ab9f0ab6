/*
 * Serves the auth endpoints from a SQLite store. handle routes each request by path, method and
 * query, and refusals travel as thrown Refusal values that handle or replySession turn into the
 * JSON error body. Sign-up and password sign-in check the address and attempt limits at once,
 * queue the PBKDF2 hash through hashLater and return no answer; the Reply callback later gets a
 * new session or a refusal. A session is an auth_sessions row plus a signed access token and a
 * refresh token stored only as its hash. Refreshing marks the old token used and issues another in
 * the same session.
 */
#include "local_backend/auth_service.h"

#include "local_backend/storage_fault.h"
#include "local_backend/value_compare.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <QUuid>

namespace localbackend {

namespace {

// Writes count/4 32-bit words from the system generator, so count is expected to be a multiple of
// 4, as 16 and 24 are here.
QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), count / 4);
    return bytes;
}

QString nowText()
{
    return ValueCompare::timestampText(QDateTime::currentDateTimeUtc());
}

// Every byte pair is compared, ORing their XOR, even after a difference is found, so the time
// taken depends on the length and not on where the hashes differ.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Sent as the OAuth error field of failed password and refresh grants.
const QString kInvalidGrant = QStringLiteral("invalid_grant");
constexpr int kMaxEmailLength = 254;
// Hashes waiting or running at once; past it a sign-in is asked to come back.
constexpr int kMaxHashing = 64;

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// One refusal for every address rejection, so a client cannot tell a length, control-character or
// shape failure apart.
AuthService::Refusal invalidFormat()
{
    return { 400, QStringLiteral("validation_failed"),
             QStringLiteral("Unable to validate email address: invalid format") };
}

} // namespace

// The dummy salt is drawn once per service, so every unknown address is hashed against the same
// salt for the service's lifetime.
AuthService::AuthService(SqliteDb& db, const JwtCodec& jwt)
    : m_db(db)
    , m_jwt(jwt)
    , m_dummySalt(randomBytes(16))
{
    // Half the cores, clamped to two to four threads: 12 cores give 4, and 2 cores give 2.
    m_pool.setMaxThreadCount(qBound(2, QThread::idealThreadCount() / 2, 4));
    // The default limits take effect at once; later changes made through settings() need another
    // applyLimits call.
    applyLimits();
}

AuthService::~AuthService()
{
    // Hashes still queued are dropped; a running one finishes, and its answer goes nowhere.
    m_pool.clear();
    // Blocks until any running hash returns, so no pool thread is still working while the members
    // are destroyed.
    m_pool.waitForDone();
}

void AuthService::applyLimits()
{
    // Both limiters share the one window length; a maximum of 0 turns that limiter off.
    m_perAddress.configure(m_settings.attemptsPerAddress, m_settings.attemptWindowSeconds);
    m_perEmail.configure(m_settings.attemptsPerEmail, m_settings.attemptWindowSeconds);
}

void AuthService::init()
{
    // IF NOT EXISTS lets init run on every start without touching existing rows. Refresh tokens
    // are keyed by their hash, and the token text itself is not stored.
    m_db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS auth_users (id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE,"
        " pw_salt BLOB NOT NULL, pw_hash BLOB NOT NULL, pw_iterations INTEGER NOT NULL,"
        " created_at TEXT NOT NULL, last_sign_in_at TEXT);"
        "CREATE TABLE IF NOT EXISTS auth_sessions (id TEXT PRIMARY KEY, user_id TEXT NOT NULL,"
        " revoked INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS auth_refresh_tokens (token_hash BLOB PRIMARY KEY, session_id TEXT NOT NULL,"
        " user_id TEXT NOT NULL, used INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL);"));
}

HttpResponse AuthService::refusalResponse(const Refusal& r)
{
    // Both error shapes of the auth server in one body: {code, error_code, msg} and {error, error_description}.
    QJsonObject body { { QStringLiteral("code"), r.status },
                       { QStringLiteral("error_code"), r.errorCode },
                       { QStringLiteral("msg"), r.message },
                       { QStringLiteral("error"), r.oauthError.isEmpty() ? r.errorCode : r.oauthError },
                       { QStringLiteral("error_description"), r.message } };
    HttpResponse response = HttpResponse::json(r.status, body);
    // Only the rate-limit refusals from checkAttempts are built with retryAfterSeconds above 0, so
    // only they carry Retry-After.
    if (r.retryAfterSeconds > 0)
        response.setHeader("Retry-After", QByteArray::number(r.retryAfterSeconds));
    return response;
}

std::optional<HttpResponse> AuthService::handle(const HttpRequest& request, const QString& path,
                                                const QString& redirectTo, const std::optional<Caller>& caller,
                                                const Reply& reply)
{
    Q_UNUSED(redirectTo)
    QJsonObject body;
    // An empty or whitespace-only body counts as an empty object. Any JSON that is not an object,
    // an array included, is refused.
    if (!request.body.trimmed().isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(request.body);
        if (!doc.isObject())
            return refusalResponse(
                { 400, QStringLiteral("bad_json"), QStringLiteral("Could not parse request body as JSON") });
        body = doc.object();
    }
    // The query is read raw, not percent-decoded, so parameter values match only as they were
    // written.
    const QString query = QString::fromUtf8(request.rawQuery);
    // Refusals thrown by the synchronous part of any handler, including checkEmail and
    // checkAttempts before a hash is queued, become the error answer here. Other exceptions pass
    // on to handle's caller.
    try {
        if (path == QLatin1String("signup") && request.method == "POST")
            return signUp(body, request.peer, reply);
        if (path == QLatin1String("token") && request.method == "POST") {
            // The (?:^|&) anchor takes grant_type only as a whole parameter name. For
            // "x=1&grant_type=password" it captures password, and for "my_grant_type=password" it
            // captures nothing, which ends in unsupported_grant_type.
            const QString grant
                = QRegularExpression(QStringLiteral("(?:^|&)grant_type=([^&]*)")).match(query).captured(1);
            if (grant == QLatin1String("password"))
                return passwordGrant(body, request.peer, reply);
            if (grant == QLatin1String("refresh_token"))
                return refreshGrant(body);
            return refusalResponse(
                { 400, QStringLiteral("unsupported_grant_type"), QStringLiteral("unsupported_grant_type") });
        }
        if (path == QLatin1String("logout") && request.method == "POST") {
            // Any scope but global, an empty one included, signs out only the caller's own
            // session.
            const QString scope = QRegularExpression(QStringLiteral("(?:^|&)scope=([^&]*)")).match(query).captured(1);
            return logout(caller, scope);
        }
        if (path == QLatin1String("recover") && request.method == "POST") {
            // Answered alike for known and unknown addresses, so that it tells nobody who has an account.
            return HttpResponse::json(200, QJsonObject());
        }
        if (path == QLatin1String("user") && request.method == "GET")
            return currentUser(caller);
    } catch (const Refusal& r) {
        return refusalResponse(r);
    }
    // Unknown paths and wrong methods on known paths both fall through to this 404.
    return refusalResponse({ 404, QStringLiteral("not_found"), QStringLiteral("Not Found") });
}

QString AuthService::normalisedEmail(const QString& email)
{
    return email.trimmed().toLower();
}

QByteArray AuthService::tokenHash(const QString& token)
{
    // Refresh tokens are stored and looked up by this SHA-256 digest, so the table by itself holds
    // no usable token.
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
}

QByteArray AuthService::derive(const QString& password, const QByteArray& salt, int iterations)
{
    // PBKDF2-HMAC-SHA256 with a 32-byte output. The iteration count is stored per user, so
    // changing passwordIterations affects only accounts created afterwards.
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations, 32);
}

void AuthService::checkEmail(const QString& email, bool requireShape)
{
    // Length and control or format characters are checked even when requireShape is false, so a
    // sign-in with such an address is rejected before any lookup or hash.
    if (email.size() > kMaxEmailLength)
        throw invalidFormat();
    for (const QChar c : email) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            throw invalidFormat();
    }
    static const QRegularExpression shape(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    if (requireShape && !shape.match(email).hasMatch())
        throw invalidFormat();
}

namespace {

/// "Request rate limit reached", with how long to wait: a user told only that would try again at once and be
/// refused again until the window passes.
QString rateLimitMessage(const QString& why, int waitSeconds)
{
    // Under a minute the wait is given in whole seconds; otherwise it is given in minutes rounded
    // up, so 60 seconds reads "1 minute" and 61 reads "2 minutes".
    const QString wait = waitSeconds < 60
        ? (waitSeconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(waitSeconds))
        : ((waitSeconds + 59) / 60 == 1 ? QStringLiteral("1 minute")
                                        : QStringLiteral("%1 minutes").arg((waitSeconds + 59) / 60));
    return QStringLiteral("Request rate limit reached: %1. Try again in %2.").arg(why, wait);
}

} // namespace

void AuthService::checkAttempts(const QString& peer, const QString& email)
{
    const qint64 now = nowMs();
    // The longer of the two waits is reported, so the client is not told to come back while the
    // other limit still refuses.
    const int wait = qMax(m_perAddress.retryAfter(peer, now), m_perEmail.retryAfter(email, now));
    if (wait > 0) {
        throw Refusal { 429,
                        QStringLiteral("over_request_rate_limit"),
                        rateLimitMessage(QStringLiteral("too many sign-in attempts"), wait),
                        {},
                        wait };
    }
    // The load check comes after the limit check and before counting, so a busy refusal does not
    // use up one of the address's attempts.
    if (m_hashing >= kMaxHashing)
        throw Refusal { 429,
                        QStringLiteral("over_request_rate_limit"),
                        rateLimitMessage(QStringLiteral("the server is busy checking other sign-ins"), 1),
                        {},
                        1 };
    // Only the address is counted here. The e-mail limit is counted by signUp on every attempt and
    // by passwordGrant only on a failed sign-in.
    m_perAddress.count(peer, now);
}

void AuthService::hashLater(const QString& password, const QByteArray& salt, int iterations,
                            std::function<void(const QByteArray& hash)> done)
{
    // The counter is incremented here and decremented in the queued lambda, both on the event-loop
    // thread, so it needs no lock.
    ++m_hashing;
    QObject* context = &m_context;
    // The lambda copies the password, salt and done. Only derive runs on the pool thread, and
    // derive touches no member.
    m_pool.start([this, context, password, salt, iterations, done = std::move(done)] {
        const QByteArray hash = derive(password, salt, iterations);
        // The lambda is queued to m_context's thread. If m_context is destroyed first, Qt drops
        // the call, and done never runs.
        QMetaObject::invokeMethod(
            context,
            [this, hash, done] {
                --m_hashing;
                done(hash);
            },
            Qt::QueuedConnection);
    });
}

void AuthService::insertUser(const QString& id, const QString& email, const QByteArray& salt, const QByteArray& hash,
                             int iterations)
{
    // Timestamps come from nowText; last_sign_in_at stays NULL until newSession sets it.
    m_db.run(QStringLiteral("INSERT INTO auth_users (id, email, pw_salt, pw_hash, pw_iterations, created_at)"
                            " VALUES (?, ?, ?, ?, ?, ?)"),
             { id, email, salt, hash, iterations, nowText() });
}

// Creates an account at once on the calling thread, with signUp's checks and messages but without
// attempt limits.
QString AuthService::createUser(const QString& rawEmail, const QString& password)
{
    const QString email = normalisedEmail(rawEmail);
    checkEmail(email, true);
    if (password.isEmpty())
        throw Refusal { 422, QStringLiteral("validation_failed"), QStringLiteral("Signup requires a valid password") };
    if (password.size() < 6)
        throw Refusal { 422, QStringLiteral("weak_password"),
                        QStringLiteral("Password should be at least 6 characters.") };
    if (!userIdByEmail(email).isEmpty())
        throw Refusal { 422, QStringLiteral("user_already_exists"), QStringLiteral("User already registered") };
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QByteArray salt = randomBytes(16);
    const int iterations = m_settings.passwordIterations;
    insertUser(id, email, salt, derive(password, salt, iterations), iterations);
    return id;
}

QString AuthService::userIdByEmail(const QString& email) const
{
    // The address is normalised again, so callers may pass it as typed; an unknown address gives
    // an empty string.
    return m_db.scalar(QStringLiteral("SELECT id FROM auth_users WHERE email = ?"), { normalisedEmail(email) })
        .toString();
}

std::optional<QJsonObject> AuthService::userById(const QString& uid) const
{
    const QList<QVariantMap> rows = m_db.query(
        QStringLiteral("SELECT id, email, created_at, last_sign_in_at FROM auth_users WHERE id = ?"), { uid });
    if (rows.isEmpty())
        return std::nullopt;
    const QVariantMap& r = rows.first();
    // Accounts are confirmed at creation, so created_at also serves as the confirmation and update
    // times.
    const QString created = r.value(QStringLiteral("created_at")).toString();
    return QJsonObject {
        { QStringLiteral("id"), r.value(QStringLiteral("id")).toString() },
        { QStringLiteral("aud"), QStringLiteral("authenticated") },
        { QStringLiteral("role"), QStringLiteral("authenticated") },
        { QStringLiteral("email"), r.value(QStringLiteral("email")).toString() },
        { QStringLiteral("email_confirmed_at"), created },
        { QStringLiteral("phone"), QString() },
        { QStringLiteral("confirmed_at"), created },
        { QStringLiteral("last_sign_in_at"), r.value(QStringLiteral("last_sign_in_at")).toString() },
        { QStringLiteral("app_metadata"),
          QJsonObject { { QStringLiteral("provider"), QStringLiteral("email") },
                        { QStringLiteral("providers"), QJsonArray { QStringLiteral("email") } } } },
        { QStringLiteral("user_metadata"), QJsonObject() },
        { QStringLiteral("identities"), QJsonArray() },
        { QStringLiteral("created_at"), created },
        { QStringLiteral("updated_at"), created },
        { QStringLiteral("is_anonymous"), false },
    };
}

QString AuthService::issueAccessToken(const QString& uid, int expiresInSeconds, const QString& sessionId)
{
    // iat and exp are in seconds: exp is iat plus expiresInSeconds, for example 3600 with the
    // default setting.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // An unknown uid still gets a signed token, with an empty email claim.
    const QString email = m_db.scalar(QStringLiteral("SELECT email FROM auth_users WHERE id = ?"), { uid }).toString();
    QJsonObject claims {
        { QStringLiteral("aud"), QStringLiteral("authenticated") },
        { QStringLiteral("iss"), m_settings.issuer },
        { QStringLiteral("sub"), uid },
        { QStringLiteral("email"), email },
        { QStringLiteral("phone"), QString() },
        { QStringLiteral("role"), QStringLiteral("authenticated") },
        { QStringLiteral("aal"), QStringLiteral("aal1") },
        { QStringLiteral("iat"), static_cast<double>(now) },
        { QStringLiteral("exp"), static_cast<double>(now + expiresInSeconds) },
        { QStringLiteral("session_id"), sessionId },
        { QStringLiteral("is_anonymous"), false },
        { QStringLiteral("app_metadata"),
          QJsonObject { { QStringLiteral("provider"), QStringLiteral("email") },
                        { QStringLiteral("providers"), QJsonArray { QStringLiteral("email") } } } },
        { QStringLiteral("user_metadata"), QJsonObject() },
        { QStringLiteral("amr"),
          QJsonArray { QJsonObject { { QStringLiteral("method"), QStringLiteral("password") },
                                     { QStringLiteral("timestamp"), static_cast<double>(now) } } } },
    };
    return m_jwt.sign(claims);
}

QString AuthService::newSession(const QString& uid)
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_db.run(QStringLiteral("INSERT INTO auth_sessions (id, user_id, created_at) VALUES (?, ?, ?)"),
             { id, uid, nowText() });
    // last_sign_in_at is stamped whenever a session is created, including right after sign-up.
    m_db.run(QStringLiteral("UPDATE auth_users SET last_sign_in_at = ? WHERE id = ?"), { nowText(), uid });
    return id;
}

QString AuthService::newRefreshToken(const QString& uid, const QString& sessionId)
{
    // 24 random bytes become 32 URL-safe base64 characters without padding. Only their hash is
    // stored, so this return is the one time the token can be sent.
    const QString token
        = QString::fromLatin1(randomBytes(24).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    m_db.run(QStringLiteral("INSERT INTO auth_refresh_tokens (token_hash, session_id, user_id, created_at)"
                            " VALUES (?, ?, ?, ?)"),
             { tokenHash(token), sessionId, uid, nowText() });
    return token;
}

bool AuthService::sessionActive(const QString& sessionId) const
{
    if (sessionId.isEmpty())
        return false;
    // A session is active only if its row exists and revoked is 0. A missing row gives a null
    // QVariant, which does not equal 0, so an unknown session counts as inactive.
    return m_db.scalar(QStringLiteral("SELECT revoked FROM auth_sessions WHERE id = ?"), { sessionId }) == QVariant(0);
}

void AuthService::revokeSession(const QString& sessionId)
{
    // The revoked mark and the deletion of the session's refresh tokens commit together, and the
    // handler is called only after the commit.
    SqliteTransaction tx(m_db);
    m_db.run(QStringLiteral("UPDATE auth_sessions SET revoked = 1 WHERE id = ?"), { sessionId });
    m_db.run(QStringLiteral("DELETE FROM auth_refresh_tokens WHERE session_id = ?"), { sessionId });
    tx.commit();
    if (m_revoked)
        m_revoked(sessionId);
}

QJsonObject AuthService::sessionAnswer(const QString& uid, const QString& sessionId, const QString& refreshToken)
{
    // The user field falls back to an empty object if the account row is gone.
    const int expiresIn = m_settings.accessTokenSeconds;
    return QJsonObject {
        { QStringLiteral("access_token"), issueAccessToken(uid, expiresIn, sessionId) },
        { QStringLiteral("token_type"), QStringLiteral("bearer") },
        { QStringLiteral("expires_in"), expiresIn },
        { QStringLiteral("expires_at"), static_cast<double>(QDateTime::currentSecsSinceEpoch() + expiresIn) },
        { QStringLiteral("refresh_token"), refreshToken },
        { QStringLiteral("user"), userById(uid).value_or(QJsonObject()) },
    };
}

void AuthService::replySession(const Reply& reply, const std::function<QString()>& userId)
{
    // Runs the userId step, then creates the session, refresh token and answer. A Refusal from any
    // step is answered as such, and any other std::exception becomes an unexpected_failure through
    // StorageFault.
    try {
        const QString uid = userId();
        const QString session = newSession(uid);
        reply(HttpResponse::json(200, sessionAnswer(uid, session, newRefreshToken(uid, session))));
    } catch (const Refusal& r) {
        reply(refusalResponse(r));
    } catch (const std::exception& e) {
        const Fault f = StorageFault::unexpected(e);
        reply(refusalResponse({ f.status, QStringLiteral("unexpected_failure"), f.message }));
    }
}

std::optional<HttpResponse> AuthService::signUp(const QJsonObject& body, const QString& peer, const Reply& reply)
{
    // The address checks come before the limits, so a malformed address never spends an attempt.
    const QString email = normalisedEmail(body.value(QStringLiteral("email")).toString());
    const QString password = body.value(QStringLiteral("password")).toString();
    checkEmail(email, true);
    checkAttempts(peer, email);
    // Every sign-up that passes the limits counts against the e-mail address, whether or not its
    // password is then accepted.
    m_perEmail.count(email, nowMs());
    if (password.isEmpty())
        throw Refusal { 422, QStringLiteral("validation_failed"), QStringLiteral("Signup requires a valid password") };
    if (password.size() < 6)
        throw Refusal { 422, QStringLiteral("weak_password"),
                        QStringLiteral("Password should be at least 6 characters.") };
    // This is checked before hashing, so an address that is already taken costs no hash.
    if (!userIdByEmail(email).isEmpty())
        throw Refusal { 422, QStringLiteral("user_already_exists"), QStringLiteral("User already registered") };
    const QByteArray salt = randomBytes(16);
    const int iterations = m_settings.passwordIterations;
    // Everything is captured by value because the callback runs after this call and its request
    // have returned.
    hashLater(password, salt, iterations, [this, email, salt, iterations, reply](const QByteArray& hash) {
        // Accounts are confirmed at once: sign-up answers a session.
        replySession(reply, [&] {
            // Another sign-up of this address may have finished while the hash was made.
            if (!userIdByEmail(email).isEmpty())
                throw Refusal { 422, QStringLiteral("user_already_exists"), QStringLiteral("User already registered") };
            const QString uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            insertUser(uid, email, salt, hash, iterations);
            return uid;
        });
    });
    // No answer yet: reply gets the session or the refusal once the hash is done.
    return std::nullopt;
}

std::optional<HttpResponse> AuthService::passwordGrant(const QJsonObject& body, const QString& peer, const Reply& reply)
{
    const QString email = normalisedEmail(body.value(QStringLiteral("email")).toString());
    const QString password = body.value(QStringLiteral("password")).toString();
    // With requireShape false, a short, printable address of any shape is still looked up and
    // hashed, and it gets the same invalid-credentials answer as any unknown address.
    checkEmail(email, false);
    checkAttempts(peer, email);
    const QList<QVariantMap> rows = m_db.query(
        QStringLiteral("SELECT id, pw_salt, pw_hash, pw_iterations FROM auth_users WHERE email = ?"), { email });
    // An unknown address is hashed like a known one, against a salt of no account.
    const bool known = !rows.isEmpty();
    const QVariantMap r = known ? rows.first() : QVariantMap();
    // Unknown addresses use the dummy salt and the current iteration setting, so they cost as much
    // as an account created at that setting.
    const QByteArray salt = known ? r.value(QStringLiteral("pw_salt")).toByteArray() : m_dummySalt;
    const int iterations = known ? r.value(QStringLiteral("pw_iterations")).toInt() : m_settings.passwordIterations;
    // For an unknown address these read from an empty map and are empty; known stays false, so the
    // comparison below never grants them.
    const QByteArray stored = r.value(QStringLiteral("pw_hash")).toByteArray();
    const QString uid = r.value(QStringLiteral("id")).toString();
    hashLater(password, salt, iterations, [this, known, stored, uid, email, password, reply](const QByteArray& hash) {
        replySession(reply, [&] {
            // An unknown address, an empty password and a wrong hash all give one answer and one
            // count against the e-mail limit. A successful sign-in is not counted against it.
            if (!known || password.isEmpty() || !sameBytes(hash, stored)) {
                m_perEmail.count(email, nowMs());
                throw Refusal { 400, QStringLiteral("invalid_credentials"), QStringLiteral("Invalid login credentials"),
                                kInvalidGrant };
            }
            return uid;
        });
    });
    return std::nullopt;
}

HttpResponse AuthService::refreshGrant(const QJsonObject& body)
{
    const QString token = body.value(QStringLiteral("refresh_token")).toString();
    const QList<QVariantMap> rows
        = m_db.query(QStringLiteral("SELECT t.session_id, t.user_id, t.used, s.revoked FROM auth_refresh_tokens t"
                                    " JOIN auth_sessions s ON s.id = t.session_id WHERE t.token_hash = ?"),
                     { tokenHash(token) });
    // An empty token, an unknown token and a revoked session all get the same not-found refusal.
    if (token.isEmpty() || rows.isEmpty() || rows.first().value(QStringLiteral("revoked")).toInt() != 0)
        throw Refusal { 400, kInvalidGrant, QStringLiteral("Invalid Refresh Token: Refresh Token Not Found") };
    const QVariantMap& r = rows.first();
    const QString session = r.value(QStringLiteral("session_id")).toString();
    const QString uid = r.value(QStringLiteral("user_id")).toString();
    if (r.value(QStringLiteral("used")).toInt() != 0) {
        // A used token coming back means two holders of one session: end the session for both.
        revokeSession(session);
        throw Refusal { 400, kInvalidGrant, QStringLiteral("Invalid Refresh Token: Already Used") };
    }
    // The old token is marked used rather than deleted, so a later reuse is recognised and ends
    // the session; the new token joins the same session.
    m_db.run(QStringLiteral("UPDATE auth_refresh_tokens SET used = 1 WHERE token_hash = ?"), { tokenHash(token) });
    return HttpResponse::json(200, sessionAnswer(uid, session, newRefreshToken(uid, session)));
}

HttpResponse AuthService::logout(const std::optional<Caller>& caller, const QString& scope)
{
    if (!caller || !caller->isUser())
        throw Refusal { 401, QStringLiteral("no_authorization"),
                        QStringLiteral("This endpoint requires a Bearer token") };
    if (scope == QLatin1String("global")) {
        const QList<QVariantMap> sessions
            = m_db.query(QStringLiteral("SELECT id FROM auth_sessions WHERE user_id = ?"), { caller->uid });
        for (const QVariantMap& s : sessions)
            revokeSession(s.value(QStringLiteral("id")).toString());
    } else if (!caller->sessionId.isEmpty()) {
        revokeSession(caller->sessionId);
    }
    return HttpResponse::empty(204);
}

HttpResponse AuthService::currentUser(const std::optional<Caller>& caller)
{
    if (!caller || !caller->isUser())
        throw Refusal { 401, QStringLiteral("no_authorization"),
                        QStringLiteral("This endpoint requires a Bearer token") };
    // A token without a session_id skips the session check and is judged by the user row alone.
    if (!caller->sessionId.isEmpty() && !sessionActive(caller->sessionId))
        throw Refusal { 403, QStringLiteral("session_not_found"),
                        QStringLiteral("Session from session_id claim in JWT does not exist") };
    const auto user = userById(caller->uid);
    if (!user)
        throw Refusal { 403, QStringLiteral("user_not_found"),
                        QStringLiteral("User from sub claim in JWT does not exist") };
    return HttpResponse::json(200, *user);
}

} // namespace localbackend
