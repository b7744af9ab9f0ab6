#include "backend/paged_read.h"

#include <vector>

namespace {

QCoro::Task<QJsonArray> readRange(backend::TableQuery query, int from, int count)
{
    query.range(from, from + count - 1);
    co_return co_await query.execute();
}

} // namespace

QCoro::Task<QJsonArray> PagedRead::all(backend::TableQuery query, int pageSize, int parallel)
{
    pageSize = qMax(1, pageSize);
    parallel = qMax(1, parallel);
    QJsonArray rows = co_await readRange(query, 0, pageSize);
    // The first answer tells how many rows the server gives at most: the next ranges are read that many at a
    // time, several at once.
    const int stride = int(rows.size());
    if (stride == 0)
        co_return rows;
    // A first answer short of the page is most likely all there is: one more range tells, before several are asked.
    int width = stride == pageSize ? parallel : 1;
    bool more = true;
    while (more) {
        const int from = int(rows.size());
        std::vector<QCoro::Task<QJsonArray>> window;
        window.reserve(size_t(width));
        for (int k = 0; k < width; ++k)
            window.push_back(readRange(query, from + k * stride, stride)); // each starts at once
        bool gap = false;
        for (auto& pending : window) {
            const QJsonArray got = co_await pending;
            if (gap)
                continue; // read past a short range: its rows are read again from where the short one ended
            for (const QJsonValue& row : got)
                rows.append(row);
            if (got.size() < stride) {
                // The end of the rows, or a server that gave fewer this time: either way the next read starts
                // after the rows actually received, and only an empty range ends the read.
                gap = true;
                more = !got.isEmpty();
            }
        }
        // After a short range one more range tells whether that was the end; a full window asks for several.
        width = gap ? 1 : parallel;
    }
    co_return rows;
}
