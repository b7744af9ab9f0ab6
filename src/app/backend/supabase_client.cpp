/*
 * Builds the backend client and routes its calls. The constructor trims the project URL, creates
 * the auth and realtime parts, and links auth's signals to the realtime access token. Procedure
 * and edge-function calls check the name, build a POST request and send it through http::send,
 * then decode the answer. Channel methods pass straight to the RealtimeClient. asObject and
 * asArray unwrap answers that arrive as JSON text, and createConfiguredClient picks the URL and
 * key from the environment or the build defaults.
 */
#include "backend/supabase_client.h"

#include "backend/http_transport.h"
#include "backend/realtime_client.h"
#include "backend_config.h"
#include "platform/preferences.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QUrl>

namespace backend {

namespace {

// Only letters, digits and underscore are accepted, so a name holding '/', '?' or '.' is refused
// before it is joined onto the request path. The static local is compiled once, on the first call.
const QRegularExpression& rpcNamePattern()
{
    static const QRegularExpression re(QStringLiteral(R"(^[A-Za-z0-9_]+$)"));
    return re;
}

// Like the procedure pattern, but function names may also contain a hyphen.
const QRegularExpression& functionNamePattern()
{
    static const QRegularExpression re(QStringLiteral(R"(^[A-Za-z0-9_-]+$)"));
    return re;
}

QString envOr(const char* name, const QString& fallback)
{
    // A variable that is unset, empty or only whitespace counts as absent and yields the fallback.
    const QString v = qEnvironmentVariable(name).trimmed();
    return v.isEmpty() ? fallback : v;
}

} // namespace

SupabaseClient::SupabaseClient(const QString& url, const QString& anonKey, Preferences* prefs, QObject* parent)
    : QObject(parent)
    , m_url(url.endsWith(QLatin1Char('/')) ? url.chopped(1) : url)
    , m_anonKey(anonKey)
    , m_prefs(prefs)
    , m_network(new QNetworkAccessManager(this))
    , m_auth(nullptr)
    , m_realtime(nullptr)
{
    Q_ASSERT(prefs);
    // This runs in the body, after m_url and m_prefs are set, because the SupabaseAuth constructor
    // already reads the stored session under a key built from projectRef().
    m_auth = new SupabaseAuth(this);
    m_realtime = new RealtimeClient(this);
    // Joined channels follow the session: a new token after sign-in or refresh, the anon key after sign-out.
    connect(m_auth, &SupabaseAuth::tokenRefreshed, m_realtime, &RealtimeClient::setAccessToken);
    // signedIn carries only the user id, so the token is read from the session that was just
    // stored.
    connect(m_auth, &SupabaseAuth::signedIn, m_realtime, [this] {
        if (const auto s = m_auth->currentSession())
            m_realtime->setAccessToken(s->accessToken);
    });
    // After sign-out, joined channels go back to the project's anon key.
    connect(m_auth, &SupabaseAuth::signedOut, m_realtime, [this] { m_realtime->setAccessToken(m_anonKey); });
}

SupabaseClient::~SupabaseClient() = default;

QString SupabaseClient::projectRef() const
{
    const QString host = QUrl(m_url).host();
    return host.section(QLatin1Char('.'), 0, 0);
}

TableQuery SupabaseClient::from(const QString& table)
{
    return TableQuery(this, table);
}

QCoro::Task<QJsonValue> SupabaseClient::rpc(const QString& name, const QJsonObject& params, int timeoutMs,
                                            const RequestHeaders& extraHeaders)
{
    // Built from rpcText and rpcAnswer, so both paths decode an answer the same way.
    const QByteArray body = co_await rpcText(name, params, timeoutMs, extraHeaders);
    co_return rpcAnswer(body);
}

QCoro::Task<QByteArray> SupabaseClient::rpcText(const QString& name, const QJsonObject& params, int timeoutMs,
                                                const RequestHeaders& extraHeaders)
{
    // A bad name fails before any network use, with status 0 and code "invalid_query".
    if (!rpcNamePattern().match(name).hasMatch())
        throw BackendError(QStringLiteral("Invalid procedure name"), 0, QStringLiteral("invalid_query"));
    http::Request req;
    req.method = "POST";
    req.path = QStringLiteral("/rest/v1/rpc/") + name;
    req.body = QJsonDocument(params).toJson(QJsonDocument::Compact);
    req.hasBody = true;
    req.timeoutMs = timeoutMs;
    req.addHeader("Accept", "application/json");
    // Caller headers are added after Accept and do not replace it.
    req.headers.append(extraHeaders);
    const http::Response resp = co_await http::send(this, req);
    co_return resp.body;
}

QJsonValue SupabaseClient::rpcAnswer(const QByteArray& body)
{
    // An empty or whitespace-only answer, such as the answer of a void procedure, becomes JSON
    // null.
    if (body.trimmed().isEmpty())
        return QJsonValue(QJsonValue::Null);
    if (const auto value = http::parseJsonValue(body))
        return *value;
    // An answer that is not JSON is returned as its text in a string.
    return QJsonValue(QString::fromUtf8(body));
}

QCoro::Task<QJsonValue> SupabaseClient::invokeFunction(const QString& name, const QJsonObject& body, int timeoutMs,
                                                       const RequestHeaders& extraHeaders)
{
    if (!functionNamePattern().match(name).hasMatch())
        throw BackendError(QStringLiteral("Invalid function name"), 0, QStringLiteral("invalid_query"));
    http::Request req;
    req.method = "POST";
    req.path = QStringLiteral("/functions/v1/") + name;
    req.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    req.hasBody = true;
    req.timeoutMs = timeoutMs;
    req.headers.append(extraHeaders);
    const http::Response resp = co_await http::send(this, req);
    // A function's content type says what it meant: JSON is decoded, text stays text (callers that
    // expect an object read it with asObject()).
    const bool declaredText = !resp.contentType.isEmpty() && !resp.isJson();
    if (!declaredText) {
        if (const auto value = http::parseJsonValue(resp.body))
            co_return *value;
    }
    co_return QJsonValue(QString::fromUtf8(resp.body));
}

RealtimeChannel* SupabaseClient::channel(const QString& name)
{
    return m_realtime->createChannel(name);
}

void SupabaseClient::removeChannel(RealtimeChannel* channel)
{
    m_realtime->removeChannel(channel);
}

void SupabaseClient::removeAllChannels()
{
    for (RealtimeChannel* c : m_realtime->channels())
        m_realtime->removeChannel(c);
}

QList<RealtimeChannel*> SupabaseClient::channels() const
{
    return m_realtime->channels();
}

TableStream* SupabaseClient::stream(const QString& table, const QStringList& primaryKey, const QString& eqColumn,
                                    const QJsonValue& eqValue)
{
    return new TableStream(this, table, primaryKey, eqColumn, eqValue);
}

QJsonObject SupabaseClient::asObject(const QJsonValue& value)
{
    if (value.isObject())
        return value.toObject();
    if (value.isString()) {
        // A string value is parsed again, and each layer of string encoding is unwrapped
        // recursively until an object appears or parsing fails, which gives an empty object.
        const auto parsed = http::parseJsonValue(value.toString().toUtf8());
        if (parsed && parsed->isObject())
            return parsed->toObject();
        // Text holding a JSON string that in turn holds the object (double-encoded answers).
        if (parsed && parsed->isString())
            return asObject(*parsed);
    }
    return {};
}

QJsonArray SupabaseClient::asArray(const QJsonValue& value)
{
    if (value.isArray())
        return value.toArray();
    if (value.isString()) {
        const auto parsed = http::parseJsonValue(value.toString().toUtf8());
        if (parsed && parsed->isArray())
            return parsed->toArray();
        if (parsed && parsed->isString())
            return asArray(*parsed);
    }
    return {};
}

SupabaseClient* createConfiguredClient(Preferences* prefs, QObject* parent)
{
    // A non-empty environment variable wins over the default compiled into the build.
    const QString url = envOr("CORVANTA_BACKEND_URL", QStringLiteral(CORVANTA_DEFAULT_BACKEND_URL));
    const QString key = envOr("CORVANTA_ANON_KEY", QStringLiteral(CORVANTA_DEFAULT_ANON_KEY));
    return new SupabaseClient(url, key, prefs, parent);
}

} // namespace backend
