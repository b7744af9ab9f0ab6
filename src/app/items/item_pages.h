#pragma once

#include "backend/supabase_client.h"
#include "core_export.h"
#include "shared/item_record.h"

#include <QJsonArray>
#include <QList>
#include <QString>

#include <qcorotask.h>

/// The paged item list of the account: ten rows of `all_client_data` a page, newest first, or those whose
/// search key `isr` starts with a text. Every page has a stable order, so paging on never repeats or skips a
/// row: the newest-first list by `updated_at` and then `item_id`, a search by `item_id`.
class CORVANTA_CORE_EXPORT ItemPages
{
public:
    static constexpr int kPageSize = 10;
    /// A search runs from this many characters.
    static constexpr int kMinSearch = 3;
    static QString columns() { return QStringLiteral("item_id, htl, jfx, data"); }

    /// The query of one page: `search` empty lists newest first; otherwise `search` (already trimmed and
    /// lower-cased) is matched as the start of `isr`, ignoring case, its own wildcards taken literally.
    static backend::TableQuery pageQuery(backend::SupabaseClient& client, const QString& ownerUid,
                                         const QString& search, int offset, int count = kPageSize);
    /// The pattern that matches texts starting with `text`: "%" and "_" in it escaped.
    static QString prefixPattern(const QString& text);

    /// Backend rows to items: each row's `data` (nothing when null) with the columns `item_id`, `htl` and `jfx`
    /// over it. The items keep the rows' order.
    static QList<StockItem> mapRows(const QJsonArray& rows);

    /// One page read and converted; throws the backend's error.
    static QCoro::Task<QList<StockItem>> read(backend::SupabaseClient& client, QString ownerUid, QString search,
                                              int offset);
};
