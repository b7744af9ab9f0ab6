#include "backend/http_transport.h"
#include "backend/supabase_client.h"
#include "platform/preferences.h"
#include "platform/secret_protector.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <coroutine>
#include <exception>
#include <vector>

namespace backend {

namespace {

constexpr qint64 kRefreshMarginSecs = 60;
constexpr int kAuthTimeoutMs = 30000;
constexpr int kLogoutTimeoutMs = 10000;
constexpr int kRefreshRetryMs = 10000;

qint64 nowSecs()
{
    return QDateTime::currentSecsSinceEpoch();
}

/// One refresh in progress; every caller that arrives meanwhile waits for its outcome, because a
/// refresh token spent twice revokes the whole session.
struct RefreshFlight
{
    bool done = false;
    std::optional<AuthSession> result;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;
};

struct FlightAwaiter
{
    std::shared_ptr<RefreshFlight> flight;
    bool await_ready() const noexcept { return flight->done; }
    void await_suspend(std::coroutine_handle<> h) { flight->waiters.push_back(h); }
    AuthSession await_resume()
    {
        if (flight->error)
            std::rethrow_exception(flight->error);
        return *flight->result;
    }
};

/// The server refused the credentials or the refresh token (as opposed to being unreachable or
/// failing itself): the session is dead for good.
bool isAuthRejection(const BackendError& e)
{
    const int s = e.httpStatus();
    return s >= 400 && s < 500 && s != 408 && s != 429;
}

AuthSession sessionFromTokenAnswer(const QJsonObject& o)
{
    AuthSession s = AuthSession::fromJson(o);
    if (o.contains("expires_in"))
        s.expiresAt = nowSecs() + o.value("expires_in").toInteger();
    return s;
}

QByteArray compact(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QCoro::Task<QJsonObject> postAuth(SupabaseClient* client, QString path, QString query, QJsonObject body,
                                  int timeoutMs = kAuthTimeoutMs)
{
    http::Request req;
    req.method = "POST";
    req.path = QStringLiteral("/auth/v1/") + path;
    req.encodedQuery = query;
    req.body = compact(body);
    req.hasBody = true;
    req.timeoutMs = timeoutMs;
    req.useSession = false;
    const http::Response resp = co_await http::send(client, req);
    const auto value = http::parseJsonValue(resp.body);
    co_return value ? value->toObject() : QJsonObject {};
}

} // namespace

struct SupabaseAuth::Private
{
    SupabaseClient* client = nullptr;
    std::optional<AuthSession> session;
    QTimer* refreshTimer = nullptr;
    std::shared_ptr<RefreshFlight> flight;
};

SupabaseAuth::SupabaseAuth(SupabaseClient* client)
    : QObject(client)
    , d(std::make_shared<Private>())
{
    d->client = client;
    d->refreshTimer = new QTimer(this);
    d->refreshTimer->setSingleShot(true);
    connect(d->refreshTimer, &QTimer::timeout, this, [this] {
        // A long-lived token is re-armed in steps of a day rather than refreshed early.
        if (d->session && d->session->expiresAt - nowSecs() > kRefreshMarginSecs + 1) {
            scheduleRefresh();
            return;
        }
        [](QPointer<SupabaseAuth> self) -> QCoro::Task<> {
            try {
                co_await self->refreshSession();
            } catch (const BackendError& e) {
                // Unreachable server: try again shortly; a refused token already ended the session.
                if (self && self->d->session && !isAuthRejection(e))
                    self->d->refreshTimer->start(kRefreshRetryMs);
            }
        }(this);
    });

    // Known at once, so start-up can tell whether a session is held before the refresh finishes.
    const auto stored = client->preferences()->getString(storageKey());
    if (stored) {
        const QByteArray json = SecretProtector::unprotect(*stored).toUtf8();
        const AuthSession s = AuthSession::fromJson(QJsonDocument::fromJson(json).object());
        if (s.isValid() && !s.refreshToken.isEmpty())
            d->session = s;
    }
}

QString SupabaseAuth::storageKey() const
{
    return QStringLiteral("sb-") + d->client->projectRef() + QStringLiteral("-auth-token");
}

std::optional<AuthSession> SupabaseAuth::currentSession() const
{
    return d->session;
}

QString SupabaseAuth::currentUserId() const
{
    return d->session ? d->session->userId : QString();
}

// The new pair is written to the store before anyone uses it: if the program dies right after a
// refresh, the next start must find the token that is still valid, not the spent one.
static void storeSession(SupabaseAuth* auth, SupabaseClient* client, const AuthSession& s)
{
    // Sealed for this user where the platform can (the data-protection API on Windows).
    const QString json = QString::fromUtf8(compact(s.toJson()));
    client->preferences()->setString(auth->storageKey(), SecretProtector::protect(json));
}

QCoro::Task<AuthSession> SupabaseAuth::signInWithPassword(const QString& email, const QString& password)
{
    QPointer<SupabaseAuth> self(this);
    // Arguments prepared outside the co_await: g++ 12 miscompiles literals inside one.
    const QJsonObject body { { "email", email }, { "password", password } };
    const QString path = QStringLiteral("token");
    const QString query = QStringLiteral("grant_type=password");
    const QJsonObject answer = co_await postAuth(d->client, path, query, body);
    if (!self)
        throw BackendError(QStringLiteral("Request cancelled"));
    const AuthSession s = sessionFromTokenAnswer(answer);
    if (!s.isValid())
        throw BackendError(QStringLiteral("The server answered without a session"));
    storeSession(this, d->client, s);
    d->session = s;
    scheduleRefresh();
    emit signedIn(s.userId);
    co_return s;
}

QCoro::Task<AuthSession> SupabaseAuth::signUp(const QString& email, const QString& password, const QJsonObject& data)
{
    QPointer<SupabaseAuth> self(this);
    QJsonObject body { { "email", email }, { "password", password } };
    if (!data.isEmpty())
        body["data"] = data;
    const QString path = QStringLiteral("signup");
    const QJsonObject answer = co_await postAuth(d->client, path, QString(), body);
    if (!self)
        throw BackendError(QStringLiteral("Request cancelled"));
    if (answer.contains("access_token")) {
        const AuthSession s = sessionFromTokenAnswer(answer);
        if (s.isValid()) {
            storeSession(this, d->client, s);
            d->session = s;
            scheduleRefresh();
            emit signedIn(s.userId);
        }
        co_return s;
    }
    // With e-mail confirmation on, the server answers the new user alone and no session.
    AuthSession pending;
    pending.user = answer.contains("user") ? answer.value("user").toObject() : answer;
    pending.userId = pending.user.value("id").toString();
    pending.email = pending.user.value("email").toString();
    co_return pending;
}

QCoro::Task<> SupabaseAuth::signOut()
{
    QPointer<SupabaseAuth> self(this);
    if (d->session) {
        http::Request req;
        req.method = "POST";
        req.path = QStringLiteral("/auth/v1/logout");
        req.useSession = false;
        req.timeoutMs = kLogoutTimeoutMs;
        req.addHeader("Authorization", "Bearer " + d->session->accessToken.toUtf8());
        try {
            co_await http::send(d->client, req);
        } catch (const BackendError&) {
            // Best effort: the local session goes in any case.
        }
        if (!self)
            co_return;
    }
    dropSession();
}

QCoro::Task<> SupabaseAuth::resetPasswordForEmail(const QString& email, const QString& redirectTo)
{
    QString query;
    if (!redirectTo.isEmpty())
        query = QStringLiteral("redirect_to=") + QString::fromLatin1(QUrl::toPercentEncoding(redirectTo));
    const QString path = QStringLiteral("recover");
    const QJsonObject body { { "email", email } };
    co_await postAuth(d->client, path, query, body);
}

QCoro::Task<> SupabaseAuth::restoreSession()
{
    QPointer<SupabaseAuth> self(this);
    const QString key = storageKey();
    const auto stored = d->client->preferences()->getString(key);
    if (!stored) {
        d->session.reset();
        co_return;
    }
    const QByteArray json = SecretProtector::unprotect(*stored).toUtf8();
    const AuthSession s = AuthSession::fromJson(QJsonDocument::fromJson(json).object());
    if (!s.isValid() || s.refreshToken.isEmpty()) {
        d->client->preferences()->remove(key);
        d->session.reset();
        co_return;
    }
    d->session = s;
    if (s.expiresAt - nowSecs() > kRefreshMarginSecs) {
        scheduleRefresh();
        co_return;
    }
    try {
        co_await refreshSession();
    } catch (const BackendError& e) {
        // An offline start keeps the session (the refresh is tried again later); a refused one
        // was already dropped by the refresh.
        if (self && !isAuthRejection(e) && self->d->session)
            self->d->refreshTimer->start(kRefreshRetryMs);
    }
}

QCoro::Task<QString> SupabaseAuth::accessToken()
{
    if (!d->session)
        co_return QString();
    // QCoro 0.8 moves from a co_returned lvalue: members are returned as explicit copies.
    if (d->session->expiresAt - nowSecs() > kRefreshMarginSecs)
        co_return QString(d->session->accessToken);
    auto keep = d;
    try {
        const AuthSession s = co_await refreshSession();
        co_return s.accessToken;
    } catch (const BackendError& e) {
        // Unreachable server but a token that is still good: use it rather than fail the request.
        if (!isAuthRejection(e) && keep->session && keep->session->expiresAt > nowSecs())
            co_return QString(keep->session->accessToken);
        throw;
    }
}

QCoro::Task<AuthSession> SupabaseAuth::refreshSession()
{
    if (d->flight) {
        // A named awaiter: g++ 12 mishandles temporaries that live across a suspension.
        FlightAwaiter pending { d->flight };
        AuthSession shared = co_await pending;
        co_return shared;
    }
    if (!d->session || d->session->refreshToken.isEmpty())
        throw BackendError(QStringLiteral("Not signed in"), 401, QStringLiteral("no_session"));

    auto keep = d; // outlives this object if the client goes away mid-refresh
    QPointer<SupabaseAuth> self(this);
    auto flight = std::make_shared<RefreshFlight>();
    d->flight = flight;
    const AuthSession before = *d->session;
    try {
        const QString path = QStringLiteral("token");
        const QString query = QStringLiteral("grant_type=refresh_token");
        const QJsonObject body { { "refresh_token", before.refreshToken } };
        const QJsonObject answer = co_await postAuth(keep->client, path, query, body);
        if (!self)
            throw BackendError(QStringLiteral("Request cancelled"));
        AuthSession s = sessionFromTokenAnswer(answer);
        if (s.user.isEmpty()) {
            s.user = before.user;
            s.userId = before.userId;
            s.email = before.email;
        }
        if (s.accessToken.isEmpty() || s.refreshToken.isEmpty())
            throw BackendError(QStringLiteral("The server answered without a session"));
        // A sign-out or another sign-in while this ran wins over the refreshed old session.
        if (d->session && d->session->refreshToken == before.refreshToken) {
            storeSession(this, d->client, s);
            d->session = s;
            scheduleRefresh();
            emit tokenRefreshed(s.accessToken);
        }
        flight->result = s;
    } catch (const BackendError& e) {
        if (self && isAuthRejection(e) && d->session && d->session->refreshToken == before.refreshToken)
            dropSession();
        flight->error = std::current_exception();
    }
    flight->done = true;
    if (keep->flight == flight)
        keep->flight.reset();
    // Resumed from the event loop, not from inside this coroutine, so no waiter runs on our stack.
    for (auto h : flight->waiters)
        QTimer::singleShot(0, [h] { h.resume(); });
    flight->waiters.clear();
    if (flight->error)
        std::rethrow_exception(flight->error);
    co_return AuthSession(*flight->result); // a copy: waiters read the same result
}

void SupabaseAuth::scheduleRefresh()
{
    if (!d->session) {
        d->refreshTimer->stop();
        return;
    }
    const qint64 secs = d->session->expiresAt - kRefreshMarginSecs - nowSecs();
    d->refreshTimer->start(int(qBound(qint64(0), secs, qint64(24 * 3600)) * 1000));
}

void SupabaseAuth::dropSession()
{
    const bool had = d->session.has_value();
    d->client->preferences()->remove(storageKey());
    d->session.reset();
    d->refreshTimer->stop();
    if (had)
        emit signedOut();
}

} // namespace backend
