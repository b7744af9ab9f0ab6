/*
 * Sends one request to the backend through the client's network manager and turns the reply into a
 * Response or a BackendError. send picks a token, builds the URL and headers, and arms an optional
 * timeout. After awaiting the reply it sorts the outcome: a deleted reply, a timeout, a transport
 * failure, or a status outside 2xx. The last case goes to errorFromResponse, which reads the error
 * body shapes the backend services use. That relies on parseJsonValue, which also accepts a bare
 * JSON scalar.
 */
#include "backend/http_transport.h"

#include "backend/value_text.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <QCoroNetworkReply>

namespace backend::http {

namespace {

} // namespace

// QJsonDocument takes only an object or array at top level, so the body is wrapped in brackets.
// For example, the body "oops" in quotes becomes a one-element array holding that string. Empty or
// invalid text gives nullopt, and so does a body like 1,2 that turns into two elements.
std::optional<QJsonValue> parseJsonValue(const QByteArray& text)
{
    const QByteArray trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QJsonParseError err {};
    const QJsonDocument doc = QJsonDocument::fromJson("[" + trimmed + "]", &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}

BackendError errorFromResponse(const Response& response)
{
    const int status = response.status;
    const auto parsed = parseJsonValue(response.body);
    if (parsed && parsed->isObject()) {
        const QJsonObject o = parsed->toObject();
        // The message keys are tried in order, and the first non-empty one wins.
        QString message = o.value("message").toString();
        if (message.isEmpty())
            message = o.value("msg").toString();
        if (message.isEmpty())
            message = o.value("error_description").toString();
        if (message.isEmpty()) {
            const QJsonValue e = o.value("error");
            // "error" is either an object with its own message or a plain string.
            message = e.isObject() ? e.toObject().value("message").toString() : e.toString();
        }
        // "error_code" overrides "code". Failing both, a string "error" next to an
        // "error_description" becomes the code. For example,
        // {"error":"invalid_grant","error_description":"Invalid"} gives message "Invalid" and code
        // "invalid_grant".
        QString code = ValueText::of(o.value("code"));
        if (o.contains("error_code"))
            code = ValueText::of(o.value("error_code"));
        else if (code.isEmpty() && o.value("error").isString() && o.contains("error_description"))
            code = o.value("error").toString();
        if (message.isEmpty())
            message = QStringLiteral("Request failed (HTTP %1)").arg(status);
        return BackendError(message, status, code, ValueText::of(o.value("details")), ValueText::of(o.value("hint")));
    }
    // A body that is just a non-empty JSON string is itself the message.
    if (parsed && parsed->isString() && !parsed->toString().isEmpty())
        return BackendError(parsed->toString(), status);
    // A gateway in front of the server may answer 5xx with an HTML page: never show that as a message.
    if (status >= 500 || response.body.trimmed().isEmpty() || response.contentType.contains("html"))
        return BackendError(QStringLiteral("Server error (HTTP %1)").arg(status), status);
    // Otherwise the first 300 bytes of the trimmed body become the message.
    return BackendError(QString::fromUtf8(response.body.trimmed().left(300)), status);
}

QCoro::Task<Response> send(SupabaseClient* client, Request request)
{
    // The anonymous key is used when no session token was asked for, or when the session gives an
    // empty one.
    QString token;
    if (request.useSession)
        token = co_await client->auth().accessToken();
    if (token.isEmpty())
        token = client->anonKey();

    QUrl url(client->url() + request.path);
    if (!request.encodedQuery.isEmpty())
        url.setQuery(request.encodedQuery, QUrl::StrictMode);

    QNetworkRequest nr(url);
    // The apikey header always carries the anonymous key, whichever token authorizes the request.
    nr.setRawHeader("apikey", client->anonKey().toUtf8());
    bool hasAuthorization = false;
    bool hasContentType = false;
    // The caller's headers go in first. The two flags note, case-insensitively, whether the
    // defaults below must stay out.
    for (const auto& [name, value] : request.headers) {
        nr.setRawHeader(name, value);
        hasAuthorization |= name.compare("authorization", Qt::CaseInsensitive) == 0;
        hasContentType |= name.compare("content-type", Qt::CaseInsensitive) == 0;
    }
    if (!hasAuthorization)
        nr.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    if (request.hasBody && !hasContentType)
        nr.setRawHeader("Content-Type", "application/json");
    // Redirects are followed except those that lower security, such as HTTPS to HTTP.
    nr.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

    QNetworkAccessManager* nam = client->network();
    QNetworkReply* reply = request.hasBody ? nam->sendCustomRequest(nr, request.method, request.body)
                                           : nam->sendCustomRequest(nr, request.method);
    // Becomes null if the reply is deleted while the coroutine waits.
    QPointer<QNetworkReply> guard(reply);
    // The network layer sends a request again by itself when its connection closes before an answer; a refusal of
    // that second connection does not mean the first never got there. Whether any of the body went out tells.
    bool bodySent = false;
    const QMetaObject::Connection progress
        = QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                           [&bodySent](qint64 sent, qint64) { bodySent = bodySent || sent > 0; });

    bool timedOut = false;
    QTimer timer;
    // A positive per-request timeout wins; otherwise the client's default applies. If neither is
    // positive, no timer runs.
    const int timeoutMs = request.timeoutMs > 0 ? request.timeoutMs : client->defaultTimeoutMs();
    if (timeoutMs > 0) {
        timer.setSingleShot(true);
        // The reply is the connection's context, so the lambda cannot fire once the reply is gone.
        // abort() ends the await, and timedOut marks why.
        QObject::connect(&timer, &QTimer::timeout, reply, [&timedOut, reply] {
            timedOut = true;
            reply->abort();
        });
        timer.start(timeoutMs);
    }

    co_await reply;
    timer.stop();
    QObject::disconnect(progress);
    // A reply deleted elsewhere during the wait counts as a cancellation.
    if (!guard)
        throw BackendError(QStringLiteral("Request cancelled"));
    // Deferred, because the reply's status, body and headers are still read below.
    reply->deleteLater();

    if (timedOut)
        throw BackendError(QStringLiteral("Request timed out: no answer from the server within %1")
                               .arg(timeoutMs % 1000 == 0 ? QString::number(timeoutMs / 1000) + QStringLiteral(" s")
                                                          : QString::number(timeoutMs) + QStringLiteral(" ms")),
                           0, QStringLiteral("timeout"));

    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A missing HTTP status means no HTTP answer came back at all. Only a refusal or an unknown
    // host with no body bytes sent is flagged as unreachable.
    if (!statusAttr.isValid()) {
        const QNetworkReply::NetworkError failure = reply->error();
        const bool unreached = !bodySent
            && (failure == QNetworkReply::ConnectionRefusedError || failure == QNetworkReply::HostNotFoundError);
        throw BackendError(reply->errorString().isEmpty() ? QStringLiteral("Network error") : reply->errorString(), 0,
                           unreached ? BackendError::kUnreachable : QString());
    }

    Response response;
    response.status = statusAttr.toInt();
    response.body = reply->readAll();
    // The content type and header names are lowercased, so errorFromResponse's "html" test and
    // header lookups do not depend on case.
    response.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray().toLower();
    for (const auto& pair : reply->rawHeaderPairs())
        response.headers.insert(pair.first.toLower(), pair.second);

    // Any status outside 200–299 is thrown as the error parsed from the body.
    if (response.status < 200 || response.status >= 300)
        throw errorFromResponse(response);
    co_return response;
}

} // namespace backend::http
