#include "items/item_pages.h"

backend::TableQuery ItemPages::pageQuery(backend::SupabaseClient& client, const QString& ownerUid,
                                         const QString& search, int offset, int count)
{
    backend::TableQuery query
        = client.from(QStringLiteral("all_client_data")).select(columns()).eq(QStringLiteral("owner_uid"), ownerUid);
    if (search.isEmpty()) {
        query.order(QStringLiteral("updated_at"), false);
    } else {
        query.ilike(QStringLiteral("data->>isr"), prefixPattern(search));
    }
    // The id last: rows with one `updated_at` (a bulk import) keep their places between pages.
    query.order(QStringLiteral("item_id"));
    query.range(offset, offset + count - 1);
    return query;
}

QString ItemPages::prefixPattern(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() + 1);
    for (const QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        // The hosted service reads "*" in a pattern as "%"; one character of any kind is the nearest literal
        // reading it allows.
        escaped += c == u'*' ? QChar(u'_') : c;
    }
    return escaped + u'%';
}

QList<StockItem> ItemPages::mapRows(const QJsonArray& rows)
{
    return StockItem::fromRows(rows);
}

QCoro::Task<QList<StockItem>> ItemPages::read(backend::SupabaseClient& client, QString ownerUid, QString search,
                                              int offset)
{
    const QJsonArray rows = co_await pageQuery(client, ownerUid, search, offset).execute();
    co_return mapRows(rows);
}
