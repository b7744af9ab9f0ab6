/*
 * Answers the counter's backend questions through the client: who is signed in, item search, one
 * item's row and named procedure calls. Without a client, the account questions answer empty or
 * false. Both reads query the "all_client_data" table limited to the owner's rows, and each
 * request hands back the client's JSON answer unchanged.
 */
#include "counter/supabase_counter_backend.h"

#include "backend/supabase_client.h"
#include "counter/counter_search.h"

QString SupabaseCounterBackend::ownerUid() const
{
    return m_client ? m_client->auth().currentUserId() : QString();
}

bool SupabaseCounterBackend::hasSession() const
{
    return m_client && m_client->auth().currentSession().has_value();
}

QCoro::Task<QJsonArray> SupabaseCounterBackend::searchItems(QString ownerUid, QString cleanedQuery)
{
    // The query is cleaned to letters, digits and "." first, so the pattern holds no wildcard of its own.
    const QJsonValue pattern(cleanedQuery + u'%');
    // A row matches when either its isr or its barcode begins with the query, case ignored: "ab"
    // becomes "ab%" and finds "ABC12" in either field.
    const QList<backend::TableQuery::Condition> either {
        backend::TableQuery::Condition { QStringLiteral("data->>isr"), backend::FilterOp::ILike, pattern },
        backend::TableQuery::Condition { QStringLiteral("data->>barcode"), backend::FilterOp::ILike, pattern }
    };
    co_return co_await m_client->from(QStringLiteral("all_client_data"))
        .select(QStringLiteral("item_id,htl,jfx,updated_at,data"))
        .eq(QStringLiteral("owner_uid"), ownerUid)
        .orFilter(either)
        .limit(CounterSearch::kLimit)
        .execute();
}

// columns picks what comes back; limit 1 gives an array of at most one row, empty when the owner
// has no such item.
QCoro::Task<QJsonArray> SupabaseCounterBackend::readItem(QString ownerUid, QString itemId, QString columns)
{
    co_return co_await m_client->from(QStringLiteral("all_client_data"))
        .select(columns)
        .eq(QStringLiteral("owner_uid"), ownerUid)
        .eq(QStringLiteral("item_id"), itemId)
        .limit(1)
        .execute();
}

QCoro::Task<QJsonValue> SupabaseCounterBackend::callRpc(QString name, QJsonObject args)
{
    co_return co_await m_client->rpc(name, args);
}
