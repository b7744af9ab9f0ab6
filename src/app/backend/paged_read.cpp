#include "backend/paged_read.h"

#include <deque>

namespace {

QCoro::Task<QJsonArray> readRange(backend::TableQuery query, int from, int count)
{
    query.range(from, from + count - 1);
    co_return co_await query.execute();
}

} // namespace

QCoro::Task<> PagedRead::each(backend::TableQuery query, std::function<void(const QJsonArray&)> onRows, int pageSize,
                              int parallel)
{
    pageSize = qMax(1, pageSize);
    parallel = qMax(1, parallel);
    const QJsonArray first = co_await readRange(query, 0, pageSize);
    // The first answer tells how many rows the server gives at most: the next ranges are read that many at a
    // time, several at once.
    const int stride = int(first.size());
    if (stride == 0)
        co_return;
    onRows(first);
    qint64 received = stride;
    // A first answer short of the page is most likely all there is: one more range tells, before several are asked.
    int width = stride == pageSize ? parallel : 1;
    // The ranges asked for, oldest first. A new one is asked for as each answer comes in, so the server always has
    // `width` of them to work on while this side takes in the rows it sent.
    std::deque<QCoro::Task<QJsonArray>> pending;
    qint64 next = received;
    for (;;) {
        while (int(pending.size()) < width) {
            pending.push_back(readRange(query, int(next), stride)); // starts at once
            next += stride;
        }
        const QJsonArray got = co_await pending.front();
        pending.pop_front();
        if (!got.isEmpty())
            onRows(got);
        received += got.size();
        if (got.size() == stride) {
            width = parallel;
            continue;
        }
        // The end of the rows, or a server that gave fewer this time: either way the ranges asked for after this
        // one start in the wrong place. They are let finish and put aside; the next read starts after the rows
        // actually received, and only an empty range ends the read.
        while (!pending.empty()) {
            co_await pending.front();
            pending.pop_front();
        }
        if (got.isEmpty())
            co_return;
        next = received;
        width = 1;
    }
}

QCoro::Task<QJsonArray> PagedRead::all(backend::TableQuery query, int pageSize, int parallel)
{
    QJsonArray rows;
    co_await each(
        std::move(query),
        [&rows](const QJsonArray& got) {
            for (const QJsonValue& row : got)
                rows.append(row);
        },
        pageSize, parallel);
    co_return rows;
}
