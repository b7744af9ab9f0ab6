#pragma once

// The one road every backend HTTP request takes: headers, client-side time-out, and turning a
// failed answer into BackendError. Not part of the public client API.

#include "backend/supabase_client.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <qcorotask.h>

namespace backend::http {

struct Request
{
    QByteArray method = "GET";
    QString path; // e.g. "/rest/v1/items"
    QString encodedQuery; // already percent-encoded, without '?'
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool hasBody = false;
    int timeoutMs = 0;
    /// Send the session's access token; false sends the anon key (auth endpoints) or an explicit
    /// Authorization header given in headers.
    bool useSession = true;

    void addHeader(const QByteArray& name, const QByteArray& value) { headers.append(qMakePair(name, value)); }
};

struct Response
{
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QHash<QByteArray, QByteArray> headers; // lower-case names

    bool isJson() const { return contentType.contains("json"); }
};

/// Sends the request; answers any 2xx response and throws BackendError for everything else
/// (network failure, time-out, non-2xx status).
CORVANTA_CORE_EXPORT QCoro::Task<Response> send(SupabaseClient* client, Request request);

/// The error a non-2xx answer stands for: PostgREST, auth and edge-function bodies are all understood.
CORVANTA_CORE_EXPORT BackendError errorFromResponse(const Response& response);

/// Any JSON value, scalars included (QJsonDocument alone accepts only objects and arrays).
CORVANTA_CORE_EXPORT std::optional<QJsonValue> parseJsonValue(const QByteArray& text);

} // namespace backend::http
