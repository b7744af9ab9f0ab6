/*
 * Runs a local HTTP server that answers REST, RPC, function, auth and realtime requests in the
 * shapes of the hosted Supabase gateway, over one SQLite-backed LocalStore. start() makes the data
 * folder, creates or reloads the signing secret and the anon and service keys, opens the store,
 * the auth service and a pool of reader connections, then listens. Each request passes through
 * onRequest into route, which answers CORS and open routes, demands an API key, turns the bearer
 * token into a Caller and dispatches by path prefix. callHandler runs registered procedures, each
 * inside one store transaction. Injected errors, delays and held answers, keyed by procedure or
 * table name, shape what callers hear, and store row changes feed both the realtime hub and the
 * rowChanged signal.
 */
#include "local_backend/local_backend.h"

#include "common/log_categories.h"
#include "local_backend/auth_service.h"
#include "local_backend/builtin_procedures.h"
#include "local_backend/call_lines.h"
#include "local_backend/demo_shop_seeder.h"
#include "local_backend/http_listener.h"
#include "local_backend/jwt_codec.h"
#include "local_backend/local_store.h"
#include "local_backend/procedure_args.h"
#include "local_backend/query_string.h"
#include "local_backend/read_pool.h"
#include "local_backend/realtime_hub.h"
#include "local_backend/rest_handler.h"
#include "local_backend/storage_fault.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTimer>
#include <QWebSocket>

#include <optional>

namespace localbackend {

namespace {

// Files inside the data folder: the hex-encoded signing secret, and the anon and service keys
// signed with it.
const QString kSecretFile = QStringLiteral("jwt_secret");
const QString kAnonKeyFile = QStringLiteral("anon_key");
const QString kServiceKeyFile = QStringLiteral("service_key");

// Writes a new file readable by the owner only; false when it could not.
bool writePrivateFile(const QString& path, const QByteArray& content)
{
    // NewOnly makes open fail when the file already exists, so this never overwrites; callers test
    // existence first. Owner-only rights are asked for at creation and set again after closing.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    // A short write answers false just as a failed open does.
    const bool ok = f.write(content) == content.size();
    f.close();
    return ok && f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Copies a JSON value for the call log, dropping at any depth each key whose lower-cased name
// contains "password" or ends in "token". For example {"Password":"x","refresh_token":"y","n":1}
// becomes {"n":1}. Arrays are walked element by element, and every other value passes through
// unchanged.
QJsonValue scrub(const QJsonValue& value)
{
    if (value.isObject()) {
        QJsonObject out;
        const QJsonObject in = value.toObject();
        for (auto it = in.begin(); it != in.end(); ++it) {
            const QString key = it.key().toLower();
            if (key.contains(QLatin1String("password")) || key.endsWith(QLatin1String("token")))
                continue;
            out.insert(it.key(), scrub(it.value()));
        }
        return out;
    }
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue& v : value.toArray())
            out.append(scrub(v));
        return out;
    }
    return value;
}

HttpResponse textAnswer(QByteArray json)
{
    // The response is built through HttpResponse::json so that it carries JSON headers. The empty
    // array body is then swapped for the text a read procedure already wrote.
    HttpResponse r = HttpResponse::json(200, QJsonArray());
    r.body = std::move(json);
    return r;
}

HttpResponse gatewayRefusal(const QString& message, const QString& hint)
{
    // A 401 with message and hint, the shape used for a missing or unknown API key, as opposed to
    // a bad bearer token.
    return HttpResponse::json(401,
                              QJsonObject { { QStringLiteral("message"), message }, { QStringLiteral("hint"), hint } });
}

} // namespace

// All of the server's state, kept behind LocalBackend. q points back to the owner, which serves as
// the context object for timers and reader-pool callbacks.
struct LocalBackend::Private
{
    // Names the kind of endpoint a path addresses. It picks the handler table, the refusal rules
    // for a damaged file and the shape of error bodies.
    enum class Area { Rest, Rpc, Function, Auth };

    LocalBackend* q = nullptr;
    Options options;
    LocalStore store;
    JwtCodec jwt;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<RestHandler> rest;
    HttpListener listener;
    std::unique_ptr<RealtimeHub> hub;
    ReadPool readers;
    QString anonKey;
    QString serviceKey; // the server's own rights, for admin tools on this machine; never sent out
    QString storeFile;
    bool running = false;
    // Set by setOffline while running. The listener is closed and the realtime sockets dropped,
    // but the store stays open.
    bool offline = false;
    // rpcs hold write procedures wrapped by registerRpc. readRpcs answer ready JSON text and may
    // run on the reader pool. functions serve /functions/v1 paths.
    QHash<QString, Handler> rpcs;
    QHash<QString, TextHandler> readRpcs;
    QHash<QString, Handler> functions;
    // Tried in insertion order for GET and HEAD only, before any API key is asked for; the first
    // prefix that matches wins.
    QList<QPair<QString, OpenRoute>> openRoutes;
    // A scripted failure for one procedure or table. calls counts the matching requests made since
    // the injection.
    struct InjectedError
    {
        QString message;
        int status = 400;
        int fromCall = 1; // the first call (1-based, counted from the injection) that fails
        // For example, with fromCall 3 the calls counter reaches 1 and 2 and those requests pass;
        // the request that makes it 3, and every later one, fails.
        int calls = 0;
    };
    QHash<QString, InjectedError> errors;
    QHash<QString, InjectedError> tableWriteErrors;
    QHash<QString, InjectedError> tableReadErrors;
    // Milliseconds by procedure or table name. delays postpone the whole answer; heldAnswers apply
    // a call at once but send its answer late.
    QHash<QString, int> delays;
    QHash<QString, int> heldAnswers;
    // Entries are appended only when options.keepCallLog is set.
    QList<CallRecord> log;

    bool loadKeys(QString* error);
    std::optional<Caller> callerFor(const QString& token, JwtCodec::Check* check, qint64* expiresAt = nullptr) const;
    void onRequest(HttpConnection* connection, const HttpRequest& request);
    std::optional<HttpResponse> route(const QPointer<HttpConnection>& connection, const HttpRequest& request);
    HttpResponse callHandler(Area area, const QString& name, const QJsonObject& args, const Caller& caller,
                             const QString& staffSession);
    void record(const QString& kind, const QString& name, const QByteArray& method, const QJsonValue& args,
                const Caller& caller);
};

// The secret comes first because both keys are signed with it. Each file is created only when
// missing and then always read back, so every start uses what is on disk. Any failure fills error
// and answers false, leaving the keys loaded so far in place.
bool LocalBackend::Private::loadKeys(QString* error)
{
    const QDir dir(options.dataDir);
    const QString secretPath = dir.filePath(kSecretFile);
    if (!QFile::exists(secretPath)) {
        QByteArray secret(48, Qt::Uninitialized);
        // fillRange counts quint32 units, so 48 / 4 = 12 words fill all 48 bytes. The secret is
        // stored as 96 hex characters.
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(secret.data()), secret.size() / 4);
        if (!writePrivateFile(secretPath, secret.toHex())) {
            *error = QStringLiteral("cannot write %1").arg(secretPath);
            return false;
        }
    }
    QFile secretFile(secretPath);
    if (!secretFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(secretPath);
        return false;
    }
    // trimmed drops a trailing newline, such as one added by an editor, before the hex is decoded.
    jwt.setSecret(QByteArray::fromHex(secretFile.readAll().trimmed()));

    const QString anonPath = dir.filePath(kAnonKeyFile);
    if (!QFile::exists(anonPath)) {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // The anon key lasts ten years: 10 x 365 x 86400 = 315,360,000 seconds from its creation.
        const QString key
            = jwt.sign(QJsonObject { { QStringLiteral("iss"), QStringLiteral("supabase") },
                                     { QStringLiteral("ref"), QStringLiteral("corvantalocalbackend") },
                                     { QStringLiteral("role"), QStringLiteral("anon") },
                                     { QStringLiteral("iat"), static_cast<double>(now) },
                                     { QStringLiteral("exp"), static_cast<double>(now + 10LL * 365 * 86400) } });
        if (!writePrivateFile(anonPath, key.toLatin1())) {
            *error = QStringLiteral("cannot write %1").arg(anonPath);
            return false;
        }
    }
    QFile anonFile(anonPath);
    if (!anonFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(anonPath);
        return false;
    }
    anonKey = QString::fromLatin1(anonFile.readAll().trimmed());
    // Refuses a key file that does not verify under the loaded secret or has expired, for example
    // when the secret file was replaced but the key was kept.
    if (jwt.verify(anonKey) != JwtCodec::Check::Valid) {
        *error = QStringLiteral("the anonymous key in %1 does not match the secret").arg(anonPath);
        return false;
    }

    // As the hosted service_role key: whoever can read the data folder may act as the server.
    const QString servicePath = dir.filePath(kServiceKeyFile);
    if (!QFile::exists(servicePath)) {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const QString key
            = jwt.sign(QJsonObject { { QStringLiteral("iss"), QStringLiteral("supabase") },
                                     { QStringLiteral("ref"), QStringLiteral("corvantalocalbackend") },
                                     { QStringLiteral("role"), QStringLiteral("service_role") },
                                     { QStringLiteral("iat"), static_cast<double>(now) },
                                     { QStringLiteral("exp"), static_cast<double>(now + 10LL * 365 * 86400) } });
        if (!writePrivateFile(servicePath, key.toLatin1())) {
            *error = QStringLiteral("cannot write %1").arg(servicePath);
            return false;
        }
    }
    QFile serviceFile(servicePath);
    if (!serviceFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(servicePath);
        return false;
    }
    // The service key is not verified here. callerFor grants service rights only to a token that
    // equals it character for character.
    serviceKey = QString::fromLatin1(serviceFile.readAll().trimmed());
    return true;
}

// Turns a bearer token into a Caller, setting check to the reason when it answers no caller. An
// empty token, or the anon key itself, is anonymous without verification. Other tokens must
// verify, and are then judged by their role claim.
std::optional<Caller> LocalBackend::Private::callerFor(const QString& token, JwtCodec::Check* check,
                                                       qint64* expiresAt) const
{
    *check = JwtCodec::Check::Valid;
    if (token.isEmpty() || token == anonKey)
        return Caller::anonymous();
    QJsonObject claims;
    *check = jwt.verify(token, &claims);
    if (*check != JwtCodec::Check::Valid)
        return std::nullopt;
    const QString role = claims.value(QStringLiteral("role")).toString();
    if (role == QLatin1String("anon"))
        return Caller::anonymous();
    // A differently signed service_role token, even a valid one, gets only anonymous rights.
    if (role == QLatin1String("service_role"))
        return token == serviceKey ? Caller::service() : Caller::anonymous();
    const QString sub = claims.value(QStringLiteral("sub")).toString();
    // Any role other than anon, service_role or authenticated, or a user token without sub, is
    // reported as Malformed.
    if (role != QLatin1String("authenticated") || sub.isEmpty()) {
        *check = JwtCodec::Check::Malformed;
        return std::nullopt;
    }
    // A signed-out session's tokens are refused before they expire.
    const QString session = claims.value(QStringLiteral("session_id")).toString();
    if (!session.isEmpty() && !auth->sessionActive(session)) {
        *check = JwtCodec::Check::Revoked;
        return std::nullopt;
    }
    // expiresAt is filled only for user tokens; the realtime hub passes it in.
    if (expiresAt)
        *expiresAt = static_cast<qint64>(claims.value(QStringLiteral("exp")).toDouble());
    return Caller::user(sub, claims.value(QStringLiteral("email")).toString(),
                        claims.value(QStringLiteral("session_id")).toString());
}

void LocalBackend::Private::record(const QString& kind, const QString& name, const QByteArray& method,
                                   const QJsonValue& args, const Caller& caller)
{
    if (!options.keepCallLog)
        return;
    // A ring of the latest calls: a long-running server keeps no more than this.
    constexpr qsizetype kKeep = 4096;
    // When the log reaches 4096 entries, the oldest 1024 are removed in one step, leaving 3072.
    // The cost of removal is then paid once per 1024 calls, not on every call.
    if (log.size() >= kKeep)
        log.remove(0, kKeep / 4);
    log.append(CallRecord { kind, name, QString::fromLatin1(method), scrub(args), caller.uid });
}

// Turns a Fault, an auth Refusal or any other exception thrown by route into an error response. An
// empty answer means the reply is sent later, by a timer, the reader pool or the auth service, so
// nothing is sent now. The guard skips the reply when the connection was destroyed while the
// request was handled.
void LocalBackend::Private::onRequest(HttpConnection* connection, const HttpRequest& request)
{
    QPointer<HttpConnection> guard(connection);
    std::optional<HttpResponse> response;
    try {
        response = route(guard, request);
    } catch (const Fault& f) {
        response = RestHandler::faultResponse(f);
    } catch (const AuthService::Refusal& r) {
        response = AuthService::refusalResponse(r);
    } catch (const std::exception& e) {
        response = RestHandler::faultResponse(StorageFault::unexpected(e));
    }
    if (response && guard)
        guard->respond(*response);
}

std::optional<HttpResponse> LocalBackend::Private::route(const QPointer<HttpConnection>& connection,
                                                         const HttpRequest& request)
{
    // A CORS preflight is answered before any API key check.
    if (request.method == "OPTIONS") {
        HttpResponse r = HttpResponse::empty(200);
        r.setHeader("Access-Control-Allow-Origin", "*");
        r.setHeader("Access-Control-Allow-Methods", "GET, POST, PATCH, DELETE, HEAD, OPTIONS");
        r.setHeader("Access-Control-Allow-Headers",
                    "authorization, apikey, content-type, prefer, range, accept, x-staff-session");
        return r;
    }
    if (request.method == "GET" || request.method == "HEAD") {
        for (const auto& [prefix, open] : openRoutes) {
            if (request.path.startsWith(prefix)) {
                record(QStringLiteral("open"), request.path, request.method, QJsonValue(), Caller::anonymous());
                // The route is given the path with its prefix removed. HEAD gets the same status
                // and headers with the body cleared.
                HttpResponse r = open(request, request.path.mid(prefix.size()));
                if (request.method == "HEAD")
                    r.body.clear();
                return r;
            }
        }
    }
    const QueryString query(request.rawQuery);
    // The apikey header is read first; the apikey query parameter is only a fallback.
    QString key = QString::fromLatin1(request.header("apikey"));
    if (key.isEmpty())
        key = query.value(QStringLiteral("apikey"));
    if (key.isEmpty())
        return gatewayRefusal(QStringLiteral("No API key found in request"),
                              QStringLiteral("No `apikey` request header or url param was found."));
    // Only the anon key or the service key passes. The isEmpty test stops an empty service key
    // from matching.
    if (key != anonKey && (serviceKey.isEmpty() || key != serviceKey))
        return gatewayRefusal(QStringLiteral("Invalid API key"),
                              QStringLiteral("Double check your Supabase `anon` or `service_role` API key."));

    QString bearer;
    const QByteArray authorization = request.header("authorization");
    // The "Bearer " prefix is matched without regard to case; mid(7) skips those seven characters.
    if (authorization.toLower().startsWith("bearer "))
        bearer = QString::fromLatin1(authorization.mid(7).trimmed());
    JwtCodec::Check check = JwtCodec::Check::Valid;
    // An empty bearer always yields an anonymous caller, so a request with only an API key acts as
    // anonymous.
    const std::optional<Caller> caller = callerFor(bearer, &check);

    const QString path = request.path;
    QJsonObject bodyObject;
    // A body that is not a JSON object counts as an empty object here; RPC calls are refused
    // further down if their body is not an object.
    if (!request.body.trimmed().isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(request.body);
        bodyObject = doc.isObject() ? doc.object() : QJsonObject();
    }

    // A data file found damaged takes no more changes, so that nothing is built on it: only reads reach it.
    const bool refusesWrites = StorageFault::refusesWrites(storeFile);
    if (path.startsWith(QLatin1String("/auth/v1/"))) {
        // mid(9) strips "/auth/v1/", for example "/auth/v1/token" becomes "token".
        const QString sub = path.mid(9);
        if (refusesWrites && request.method != "GET")
            return AuthService::refusalResponse(
                { 500, QStringLiteral("unexpected_failure"), StorageFault::writeRefusal().message });
        // These args only feed the call log. The auth service gets the request and redirectTo
        // directly.
        QJsonObject args = bodyObject;
        const QString redirectTo = query.value(QStringLiteral("redirect_to"));
        if (sub == QLatin1String("recover"))
            args.insert(QStringLiteral("redirect_to"), redirectTo);
        record(QStringLiteral("auth"), sub, request.method, args, caller.value_or(Caller::anonymous()));
        // Only user and logout demand a valid token. Other auth paths still run with a bad one, as
        // anonymous.
        if (!caller && (sub == QLatin1String("user") || sub == QLatin1String("logout"))) {
            if (check == JwtCodec::Check::Revoked)
                return AuthService::refusalResponse(
                    { 403, QStringLiteral("session_not_found"),
                      QStringLiteral("Session from session_id claim in JWT does not exist") });
            return AuthService::refusalResponse(
                { 403, QStringLiteral("bad_jwt"),
                  check == JwtCodec::Check::Expired
                      ? QStringLiteral("invalid JWT: unable to parse or verify signature, token has invalid claims: "
                                       "token is expired")
                      : QStringLiteral("invalid JWT: unable to parse or verify signature, signature is invalid") });
        }
        // The auth service may answer later through this callback. The QPointer copy keeps it from
        // replying on a closed connection.
        return auth->handle(request, sub, redirectTo, caller, [connection](const HttpResponse& r) {
            if (connection)
                connection->respond(r);
        });
    }

    const bool isFunction = path.startsWith(QLatin1String("/functions/v1/"));
    // Functions refuse in their own 401 shape. REST and RPC answer with PGRST codes that tell
    // revoked, expired and other tokens apart.
    if (!caller) {
        if (isFunction)
            return HttpResponse::json(401,
                                      QJsonObject { { QStringLiteral("code"), 401 },
                                                    { QStringLiteral("message"), QStringLiteral("Invalid JWT") } });
        if (check == JwtCodec::Check::Revoked)
            return RestHandler::faultResponse(
                Fault(401, QStringLiteral("JWT session has been signed out"), QStringLiteral("PGRST301")));
        return RestHandler::faultResponse(
            check == JwtCodec::Check::Expired
                ? Fault(401, QStringLiteral("JWT expired"), QStringLiteral("PGRST303"))
                : Fault(401, QStringLiteral("JWSError JWSInvalidSignature"), QStringLiteral("PGRST301")));
    }

    Area area = Area::Rest;
    QString name;
    if (isFunction) {
        area = Area::Function;
        // mid(14), mid(13) and mid(9) strip "/functions/v1/", "/rest/v1/rpc/" and "/rest/v1/". The
        // rpc prefix is tested before the plain REST one; otherwise "rpc/name" would be taken as a
        // table name.
        name = path.mid(14);
    } else if (path.startsWith(QLatin1String("/rest/v1/rpc/"))) {
        area = Area::Rpc;
        name = path.mid(13);
    } else if (path.startsWith(QLatin1String("/rest/v1/"))) {
        name = path.mid(9);
    } else {
        return HttpResponse::json(
            404, QJsonObject { { QStringLiteral("message"), QStringLiteral("no Route matched with those values") } });
    }

    // With a damaged file, functions are always refused, RPCs unless registered as read
    // procedures, and REST requests unless RestHandler::isRead accepts them.
    if (refusesWrites
        && (area == Area::Function || (area == Area::Rpc && !readRpcs.contains(name))
            || (area == Area::Rest && !RestHandler::isRead(request))))
        return RestHandler::faultResponse(StorageFault::writeRefusal());

    if (area == Area::Rest) {
        QJsonValue args;
        // For the log, a JSON array body, as in a bulk insert, stays an array and any other body
        // is the parsed object. With no body, the query parameters are logged instead.
        if (!request.body.isEmpty())
            args = QJsonDocument::fromJson(request.body).isArray()
                ? QJsonValue(QJsonDocument::fromJson(request.body).array())
                : QJsonValue(bodyObject);
        else {
            QJsonObject params;
            for (const auto& [k, v] : query.items())
                params.insert(k, v);
            args = params;
        }
        record(QStringLiteral("rest"), name, request.method, args, *caller);
        const bool read = request.method == "GET" || request.method == "HEAD";
        // Read and write injections for a table are counted separately, and only REST requests
        // count here.
        if (QHash<QString, InjectedError>& injections = read ? tableReadErrors : tableWriteErrors;
            injections.contains(name)) {
            InjectedError& injected = injections[name];
            if (++injected.calls >= injected.fromCall)
                return RestHandler::faultResponse(Fault(injected.status, injected.message));
        }
        // A delay set on the name takes precedence. A held answer applies only to writes, so reads
        // of a held table are answered at once.
        int restDelay = delays.value(name, 0);
        // A held answer of a table is one of its writes: applied now, heard later, its reads answered as ever.
        if (restDelay <= 0 && !RestHandler::isRead(request))
            restDelay = heldAnswers.value(name, 0);
        // Only undelayed reads go to the pool, and only while it is open; everything else runs on
        // the writer store.
        if (restDelay <= 0 && RestHandler::isRead(request) && readers.isOpen()) {
            // Answered beside the writer: a sale in progress does not hold up the other counters' searches.
            readers.run(
                q,
                [handler = rest.get(), request, name, query, who = *caller](LocalStore& reader) {
                    return handler->read(request, name, query, who, reader);
                },
                [this, connection](const HttpResponse& answer) {
                    // Nothing is sent when the connection is gone or stop() ran between submitting
                    // the read and its answer.
                    if (connection && running)
                        connection->respond(answer);
                });
            return std::nullopt;
        }
        if (restDelay <= 0)
            return rest->handle(request, name, query, *caller);
        // Answered as of now, heard later: a slow network, not a slow server.
        HttpResponse answer;
        // A Fault becomes the stored answer so that it too is sent late. Other exceptions escape
        // to onRequest and are answered at once.
        try {
            answer = rest->handle(request, name, query, *caller);
        } catch (const Fault& f) {
            answer = RestHandler::faultResponse(f);
        }
        QTimer::singleShot(restDelay, q, [this, connection, answer] {
            if (connection && running)
                connection->respond(answer);
        });
        return std::nullopt;
    }

    // A procedure's parameters are one JSON object; any other body is refused, never read as no parameters.
    if (area == Area::Rpc && !request.body.trimmed().isEmpty() && !QJsonDocument::fromJson(request.body).isObject())
        return RestHandler::faultResponse(
            Fault(400, QStringLiteral("Empty or invalid json"), QStringLiteral("PGRST102")));

    QJsonObject args = bodyObject;
    // For GET calls, query parameters override body keys of the same name; apikey is left out.
    if (request.method == "GET") {
        for (const auto& [k, v] : query.items()) {
            if (k != QLatin1String("apikey"))
                args.insert(k, v);
        }
    }
    // Only the body is recorded: the staff session header stays out of the call log.
    record(area == Area::Rpc ? QStringLiteral("rpc") : QStringLiteral("function"), name, request.method, args, *caller);
    // The x-staff-session header reaches the handler through CallContext.staffSession.
    const QString staffSession = QString::fromUtf8(request.header("x-staff-session")).trimmed();
    // Held answers are checked before delays and before the reader pool. callHandler runs now, so
    // the effects commit at once, and only the reply waits.
    if (const int hold = heldAnswers.value(name, 0); hold > 0) {
        // Applied now, answered later: the caller may be gone before it hears that the step was done.
        const HttpResponse answer = callHandler(area, name, args, *caller, staffSession);
        QTimer::singleShot(hold, q, [this, connection, answer] {
            if (connection && running)
                connection->respond(answer);
        });
        return std::nullopt;
    }
    const int delay = delays.value(name, 0);
    // Read procedures go to the pool only when no delay or injected error is set, because injected
    // errors are counted in callHandler.
    if (area == Area::Rpc && delay <= 0 && readRpcs.contains(name) && !errors.contains(name) && readers.isOpen()) {
        // Read beside the writer, and written out as it is read: a long answer holds up no sale.
        readers.run(
            q,
            [handler = readRpcs.value(name), args, who = *caller, staffSession](LocalStore& reader) {
                // The reader store serves as both the context store and the third argument, and
                // the backend pointer is null on the worker.
                const CallContext ctx { who.uid, who.email, who.sessionId, &reader, nullptr, staffSession };
                return textAnswer(handler(ctx, args, reader));
            },
            [this, connection](const HttpResponse& answer) {
                if (connection && running)
                    connection->respond(answer);
            });
        return std::nullopt;
    }
    if (delay <= 0)
        return callHandler(area, name, args, *caller, staffSession);
    const Caller who = *caller;
    // Unlike a held answer, a delayed call runs the procedure only when the timer fires. If the
    // connection is gone or the server has stopped by then, the procedure never runs.
    QTimer::singleShot(delay, q, [this, connection, area, name, args, who, staffSession] {
        if (!connection || !running)
            return;
        connection->respond(callHandler(area, name, args, who, staffSession));
    });
    return std::nullopt;
}

// Looks the name up in the table for its area and answers 404 when it is missing. It then applies
// any injected error and runs the handler. Read procedures run directly and answer their text;
// write procedures and functions run inside one store transaction.
HttpResponse LocalBackend::Private::callHandler(Area area, const QString& name, const QJsonObject& args,
                                                const Caller& caller, const QString& staffSession)
{
    const bool isRpc = area == Area::Rpc;
    // RPC failures use the REST fault body; function failures use {error, message} with the
    // fault's status.
    const auto failure = [isRpc](const Fault& f) {
        if (isRpc)
            return RestHandler::faultResponse(f);
        return HttpResponse::json(
            f.status, QJsonObject { { QStringLiteral("error"), f.message }, { QStringLiteral("message"), f.message } });
    };
    const QHash<QString, Handler>& table = isRpc ? rpcs : functions;
    if (!table.contains(name) && !(isRpc && readRpcs.contains(name))) {
        if (isRpc) {
            // The 404 names the call by its argument keys, for example args {a, b} give
            // "public.name(a, b)", and no args give " without parameters".
            QStringList params = args.keys();
            const QString signature = params.isEmpty() ? QStringLiteral(" without parameters")
                                                       : QStringLiteral("(%1)").arg(params.join(QStringLiteral(", ")));
            return failure(Fault(
                404, QStringLiteral("Could not find the function public.%1%2 in the schema cache").arg(name, signature),
                QStringLiteral("PGRST202")));
        }
        return HttpResponse::json(
            404,
            QJsonObject { { QStringLiteral("code"), QStringLiteral("NOT_FOUND") },
                          { QStringLiteral("error"), QStringLiteral("Requested function was not found") },
                          { QStringLiteral("message"), QStringLiteral("Requested function was not found") } });
    }
    if (errors.contains(name)) {
        InjectedError& injected = errors[name];
        if (++injected.calls >= injected.fromCall)
            return failure(Fault(injected.status, injected.message));
    }
    CallContext ctx { caller.uid, caller.email, caller.sessionId, &store, q };
    ctx.staffSession = staffSession;
    // Read procedures arrive here when they are delayed, held, have an injected error or the pool
    // is closed. They then run on the writer store without a transaction.
    if (isRpc && readRpcs.contains(name)) {
        try {
            return textAnswer(readRpcs.value(name)(ctx, args, store));
        } catch (const Fault& f) {
            return failure(f);
        } catch (const std::exception& e) {
            return failure(StorageFault::unexpected(e));
        }
    }
    QJsonValue answer;
    try {
        // A procedure is one transaction: a failure anywhere leaves none of its effects.
        LocalStore::Transaction tx(store);
        // bound is declared after tx, so it ends first. When the handler throws, tx ends without
        // commit.
        const LocalStore::FigureBound bound(store);
        answer = table.value(name)(ctx, args);
        tx.commit();
    } catch (const Fault& f) {
        return failure(f);
    } catch (const std::exception& e) {
        return failure(StorageFault::unexpected(e));
    }
    // A function whose answer is a string replies with plain UTF-8 text rather than a JSON string.
    if (!isRpc && answer.isString()) {
        HttpResponse r = HttpResponse::empty(200);
        r.setHeader("Content-Type", "text/plain; charset=utf-8");
        r.body = answer.toString().toUtf8();
        return r;
    }
    return HttpResponse::json(200, answer);
}

// Builds the parts in dependency order: auth and rest take the store, and the hub takes a token
// check built on callerFor. Keys are loaded only by start(), so tokens are checked only after it.
LocalBackend::LocalBackend(const Options& options, QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->q = this;
    d->options = options;
    d->auth = std::make_unique<AuthService>(d->store.db(), d->jwt);
    d->rest = std::make_unique<RestHandler>(d->store, options.maxRows);
    d->hub = std::make_unique<RealtimeHub>(
        d->store,
        [this](const QString& token, QString* reason, qint64* expiresAt) -> std::optional<Caller> {
            JwtCodec::Check check = JwtCodec::Check::Valid;
            auto caller = d->callerFor(token, &check, expiresAt);
            // The hub hears a reason text that matches why callerFor refused the token.
            if (!caller)
                *reason = check == JwtCodec::Check::Expired ? QStringLiteral("Token has expired")
                    : check == JwtCodec::Check::Revoked     ? QStringLiteral("Token has been revoked")
                                                            : QStringLiteral("Invalid JWT Token");
            return caller;
        },
        options.limits);
    // Signing out a session closes its realtime sockets as well.
    d->auth->setRevokedHandler([this](const QString& session) { d->hub->closeSession(session); });
    d->listener.setLimits(options.limits);
    // Every stored row change goes first to hub subscribers, then out through the public signal.
    connect(&d->store, &LocalStore::rowChanged, this,
            [this](const QString& table, const QString& type, const QJsonObject& record, const QJsonObject& old) {
                d->hub->publish(table, type, record, old);
                emit rowChanged(table, type, record, old);
            });
    connect(&d->listener, &HttpListener::requestReceived, this,
            [this](HttpConnection* c, const HttpRequest& r) { d->onRequest(c, r); });
    connect(&d->listener, &HttpListener::webSocketConnected, this, [this](QWebSocket* socket) {
        // A socket is accepted only while the server is running and online; otherwise it is
        // aborted and deleted.
        if (d->offline || !d->running) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        d->hub->addSocket(socket);
    });
    // Only /realtime/v1/websocket may be upgraded, and only with the anon key. Here the query
    // parameter is read before the header.
    d->listener.setUpgradeCheck([this](const HttpRequest& request, HttpResponse* refusal) {
        if (request.path != QLatin1String("/realtime/v1/websocket")) {
            *refusal
                = HttpResponse::json(404, QJsonObject { { QStringLiteral("message"), QStringLiteral("Not Found") } });
            return false;
        }
        const QueryString query(request.rawQuery);
        QString key = query.value(QStringLiteral("apikey"));
        if (key.isEmpty())
            key = QString::fromLatin1(request.header("apikey"));
        if (key != d->anonKey) {
            *refusal = gatewayRefusal(QStringLiteral("Invalid API key"),
                                      QStringLiteral("Double check your Supabase `anon` or `service_role` API key."));
            return false;
        }
        return true;
    });
    // Built-in procedures are registered at construction, before start().
    registerBuiltinProcedures(*this);
}

LocalBackend::~LocalBackend()
{
    stop();
}

bool LocalBackend::start(QString* error)
{
    // Calling start while already running answers true and changes nothing.
    if (d->running)
        return true;
    QString problem;
    const auto failWith = [&](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    if (d->options.dataDir.isEmpty())
        return failWith(QStringLiteral("no data folder given"));
    if (!QDir().mkpath(d->options.dataDir))
        return failWith(QStringLiteral("cannot create %1").arg(d->options.dataDir));
    const QString storePath = QDir(d->options.dataDir).filePath(kStoreFileName);
    // The keys are written before the data file is first made, and the file is never empty once it is made: a
    // folder with keys and an empty file has lost the file's contents (a copy cut short, a full disk). Taking it as
    // a new shop would lose every write, and the write-ahead log beside it would be rewritten.
    if (const QFileInfo store(storePath);
        QFile::exists(QDir(d->options.dataDir).filePath(kSecretFile)) && store.exists() && store.size() == 0)
        return failWith(QStringLiteral("the data file %1 is damaged (it is empty, though the keys beside it show this "
                                       "folder has held a shop's data) and was left as it is. %2")
                            .arg(storePath, StorageFault::advice(storePath)));
    // The empty-file check runs before loadKeys, so only a secret left by an earlier start marks
    // the folder as one that has held data.
    if (!d->loadKeys(&problem))
        return failWith(problem);
    // Password hashes live in this file: readable by the owner only, like the keys.
    if (!QFile::exists(storePath) && !writePrivateFile(storePath, {}))
        return failWith(QStringLiteral("cannot write %1").arg(storePath));
    d->storeFile = storePath;
    try {
        d->store.open(storePath);
        d->auth->init();
        d->readers.open(storePath, d->options.limits.readerThreads);
    } catch (const SqliteError& e) {
        // Whatever opened before the SQLite error is closed again, so a later start begins fresh.
        d->readers.close();
        d->store.close();
        // SQLite's own words ("unable to open database file") do not say which file.
        return failWith(e.message().contains(storePath) ? e.message()
                                                        : QStringLiteral("%1: %2").arg(storePath, e.message()));
    }
    // Auth settings come from options after init, and applyLimits makes the attempt limits take
    // effect.
    d->auth->settings().accessTokenSeconds = d->options.accessTokenSeconds;
    d->auth->settings().passwordIterations = d->options.passwordIterations;
    d->auth->settings().attemptsPerAddress = d->options.limits.authAttemptsPerAddress;
    d->auth->settings().attemptsPerEmail = d->options.limits.authAttemptsPerEmail;
    d->auth->settings().attemptWindowSeconds = d->options.limits.authWindowSeconds;
    d->auth->applyLimits();
    // The online probe reads this row; the hosted backend keeps it there.
    if (d->store
            .select(QStringLiteral("control_logusers_duplicate"),
                    { { QStringLiteral("uid"), QStringLiteral("admin") },
                      { QStringLiteral("username"), QStringLiteral("data") } })
            .isEmpty()) {
        d->store.insertRow(QStringLiteral("control_logusers_duplicate"),
                           { { QStringLiteral("uid"), QStringLiteral("admin") },
                             { QStringLiteral("username"), QStringLiteral("data") },
                             { QStringLiteral("name"), QStringLiteral("online") } });
    }
    if (!d->listener.listen(d->options.port, &problem)) {
        d->readers.close();
        d->store.close();
        return failWith(QStringLiteral("cannot listen on 127.0.0.1:%1: %2. Another local backend may be running "
                                       "on this port: stop it, or pick another port with --port or "
                                       "CORVANTA_LOCAL_PORT.")
                            .arg(d->options.port)
                            .arg(problem));
    }
    // The issuer uses url(), which needs the port the listener actually bound, so it is set only
    // after listen succeeds.
    d->auth->settings().issuer = url() + QStringLiteral("/auth/v1");
    d->running = true;
    d->offline = false;
    return true;
}

// Stops accepting first, then drops realtime sockets and readers before the checkpoint. The
// checkpoint is skipped for a file that refuses writes, and a checkpoint error is only logged.
void LocalBackend::stop()
{
    if (!d->running)
        return;
    d->running = false;
    d->listener.close();
    d->hub->dropAll();
    d->readers.close();
    // Everything the write-ahead log holds goes into the file, so the file alone is complete: a copy of it made
    // after a clean stop lacks nothing.
    try {
        if (!StorageFault::refusesWrites(d->storeFile))
            d->store.db().exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    } catch (const SqliteError& e) {
        qCWarning(lcLocalBackend).noquote()
            << "local backend: cannot copy the write-ahead log into" << d->storeFile << "at stop:" << e.message();
    }
    d->store.close();
}

quint16 LocalBackend::port() const
{
    return d->listener.port();
}

QString LocalBackend::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QString LocalBackend::anonKey() const
{
    return d->anonKey;
}

DemoShop LocalBackend::seedDemo()
{
    // Whether the shop is fresh is decided before seeding, because seeding creates the user. Past
    // sales are added only for a fresh shop; long names are added on every call when enabled.
    const bool fresh = userIdByEmail(d->options.demoEmail).isEmpty();
    const DemoShop shop = DemoShopSeeder::seed(*this, d->options.demoEmail, d->options.demoPassword);
    if (fresh && d->options.demoPastSales)
        DemoShopSeeder::seedPastSales(*this, shop);
    if (d->options.demoLongNames)
        DemoShopSeeder::seedLongNames(*this, shop);
    return shop;
}

// Runs a procedure in-process, with no API key, call log, injections or delays. A read procedure's
// text is parsed back, and an answer that is neither array nor object becomes an undefined value.
// A write procedure runs in a transaction; a throw escapes to the caller and the transaction is
// not committed.
QJsonValue LocalBackend::callProcedure(const QString& name, const QJsonObject& args, const QString& uid)
{
    if (const auto text = d->readRpcs.constFind(name); text != d->readRpcs.constEnd()) {
        const CallContext ctx { uid, QString(), QString(), &d->store, this };
        const QJsonDocument doc = QJsonDocument::fromJson(text.value()(ctx, args, d->store));
        return doc.isArray() ? QJsonValue(doc.array()) : doc.isObject() ? QJsonValue(doc.object()) : QJsonValue();
    }
    const auto it = d->rpcs.constFind(name);
    if (it == d->rpcs.constEnd())
        throw Fault(404, QStringLiteral("Could not find the function public.%1").arg(name), QStringLiteral("PGRST202"));
    CallContext ctx { uid, QString(), QString(), &d->store, this };
    LocalStore::Transaction tx(d->store);
    const LocalStore::FigureBound bound(d->store);
    const QJsonValue answer = it.value()(ctx, args);
    tx.commit();
    return answer;
}

LocalStore& LocalBackend::store()
{
    return d->store;
}

QString LocalBackend::createUser(const QString& email, const QString& password)
{
    try {
        return d->auth->createUser(email, password);
    } catch (const AuthService::Refusal& r) {
        // An auth Refusal is rethrown as a Fault with the same status, message and code.
        throw Fault(r.status, r.message, r.errorCode);
    }
}

QString LocalBackend::userIdByEmail(const QString& email) const
{
    return d->auth->userIdByEmail(email);
}

bool LocalBackend::authSessionActive(const QString& sessionId) const
{
    return d->auth->sessionActive(sessionId);
}

QString LocalBackend::issueAccessToken(const QString& uid, int expiresInSeconds)
{
    return d->auth->issueAccessToken(uid, expiresInSeconds);
}

QJsonObject LocalBackend::insertRow(const QString& table, const QJsonObject& row)
{
    return d->store.insertRow(table, row);
}

QJsonObject LocalBackend::updateRows(const QString& table, const QJsonObject& match, const QJsonObject& values)
{
    const QJsonArray rows = d->store.updateRows(table, match, values);
    // Only the first updated row is answered, or an empty object when nothing matched.
    return rows.isEmpty() ? QJsonObject() : rows.first().toObject();
}

QJsonObject LocalBackend::upsertRow(const QString& table, const QJsonObject& row)
{
    return d->store.insert(table, { row }, Caller::service(), LocalStore::OnConflict::Merge).value(0);
}

QJsonArray LocalBackend::rows(const QString& table, const QJsonObject& match)
{
    return d->store.select(table, match);
}

// A second registration under one name replaces the first. Procedures registered with
// registerReadRpc are not wrapped with these checks.
void LocalBackend::registerRpc(const QString& name, Handler handler)
{
    // Every procedure that stores something stores its texts as sent: they are checked once, here, after the number
    // of lines, so a call of more lines than any memo or purchase is refused before they are read.
    d->rpcs.insert(name, [handler = std::move(handler)](CallContext& ctx, const QJsonObject& args) {
        checkLineCount(args);
        checkTextArgs(args);
        return handler(ctx, args);
    });
}

void LocalBackend::registerReadRpc(const QString& name, TextHandler handler)
{
    d->readRpcs.insert(name, std::move(handler));
}

void LocalBackend::registerFunction(const QString& name, Handler handler)
{
    // Functions get the text check but not the line-count check.
    d->functions.insert(name, [handler = std::move(handler)](CallContext& ctx, const QJsonObject& args) {
        checkTextArgs(args);
        return handler(ctx, args);
    });
}

void LocalBackend::registerOpenRoute(const QString& prefix, OpenRoute route)
{
    // Prefixes are tried in registration order, so a shorter prefix registered earlier shadows any
    // longer one that shares it.
    d->openRoutes.append({ prefix, std::move(route) });
}

QString LocalBackend::dataDir() const
{
    return d->options.dataDir;
}

void LocalBackend::injectError(const QString& name, const QString& message, int httpStatus, int fromCall)
{
    // A fromCall below 1 becomes 1, so a 0 or negative value fails from the next call on.
    // Injecting again under the same name resets the count.
    d->errors.insert(name, { message, httpStatus, std::max(fromCall, 1), 0 });
}

void LocalBackend::injectTableWriteError(const QString& table, const QString& message, int httpStatus, int fromCall)
{
    d->tableWriteErrors.insert(table, { message, httpStatus, std::max(fromCall, 1), 0 });
}

void LocalBackend::injectTableReadError(const QString& table, const QString& message, int httpStatus, int fromCall)
{
    d->tableReadErrors.insert(table, { message, httpStatus, std::max(fromCall, 1), 0 });
}

void LocalBackend::injectDelay(const QString& name, int ms)
{
    // A value of 0 or less leaves calls undelayed.
    d->delays.insert(name, ms);
}

void LocalBackend::injectAnswerHold(const QString& name, int ms)
{
    d->heldAnswers.insert(name, ms);
}

void LocalBackend::clearInjections()
{
    d->errors.clear();
    d->tableWriteErrors.clear();
    d->tableReadErrors.clear();
    d->delays.clear();
    d->heldAnswers.clear();
}

void LocalBackend::setOffline(bool offline)
{
    // Does nothing unless running. Going offline closes the listener and drops realtime sockets
    // but keeps the store and keys. Coming back listens again on the port it had, and a failure
    // only logs a warning.
    if (!d->running || offline == d->offline)
        return;
    d->offline = offline;
    if (offline) {
        d->listener.close();
        d->hub->dropAll();
        return;
    }
    QString problem;
    if (!d->listener.listen(d->listener.port(), &problem))
        qCWarning(lcLocalBackend).noquote() << "local backend: cannot listen again:" << problem;
}

bool LocalBackend::isOffline() const
{
    return d->offline;
}

int LocalBackend::realtimeChannelCount(const QString& topicPrefix) const
{
    return d->hub ? d->hub->channelCount(topicPrefix) : 0;
}

QList<CallRecord> LocalBackend::callLog() const
{
    // Answers a copy, so later calls do not change what the caller holds.
    return d->log;
}

void LocalBackend::clearCallLog()
{
    d->log.clear();
}

} // namespace localbackend
