#pragma once

#include "local_backend/caller.h"
#include "local_backend/http_request.h"
#include "local_backend/http_response.h"
#include "local_backend/query_string.h"

namespace localbackend {

class LocalStore;
struct Fault;

/// /rest/v1/<table>: the PostgREST subset the client speaks, over the declared tables.
class RestHandler
{
public:
    /// maxRows: the most rows one read answers (0: no cap).
    explicit RestHandler(LocalStore& store, qint64 maxRows = 0);

    /// Throws Fault for every refused request.
    HttpResponse handle(const HttpRequest& request, const QString& table, const QueryString& query,
                        const Caller& caller);

    /// Whether the request only reads (GET or HEAD).
    static bool isRead(const HttpRequest& request);
    /// A read answered from `from`: the writer's store or a reader's connection to the same file. Touches nothing
    /// but `from`, so reads may run on several threads at once, each with its own connection; throws Fault.
    HttpResponse read(const HttpRequest& request, const QString& table, const QueryString& query, const Caller& caller,
                      LocalStore& from) const;

    static HttpResponse faultResponse(const Fault& fault);

private:
    HttpResponse write(const HttpRequest& request, const QString& table, const QueryString& query,
                       const Caller& caller);

    LocalStore& m_store;
    qint64 m_maxRows = 0;
};

} // namespace localbackend
