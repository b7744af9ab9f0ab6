#pragma once

#include <QList>

/// Where a list read by offset, a page at a time, stands: the offset of its next page, whether another page may
/// follow (only after a full one) and whether a further page is on its way. The item list and the low-stock
/// list page alike.
struct PageCursor
{
    int pageSize = 10;
    int offset = 0;
    bool hasMore = true;
    bool loadingMore = false;

    /// Starts the list again: nothing read, and no further page of the older list is waited for.
    void restart(bool more)
    {
        offset = 0;
        hasMore = more;
        loadingMore = false;
    }
    /// No further page will be asked for (nobody signed in, a failed first page).
    void end()
    {
        hasMore = false;
        loadingMore = false;
    }
    /// A page arrived: it replaces `list` (a first page) or is added under it; a page shorter than full ends the
    /// list.
    template <typename Row> void take(QList<Row>& list, const QList<Row>& page, bool first)
    {
        if (first)
            list = page;
        else
            list.append(page);
        offset = (first ? 0 : offset) + int(page.size());
        hasMore = page.size() == pageSize;
        loadingMore = false;
    }
};
