#include "backend/paged_read.h"

QCoro::Task<QJsonArray> PagedRead::all(backend::TableQuery query, int pageSize)
{
    pageSize = qMax(1, pageSize);
    QJsonArray rows;
    for (;;) {
        const int from = int(rows.size());
        backend::TableQuery page = query;
        page.range(from, from + pageSize - 1);
        const QJsonArray got = co_await page.execute();
        if (got.isEmpty())
            break;
        for (const QJsonValue& row : got)
            rows.append(row);
    }
    co_return rows;
}
