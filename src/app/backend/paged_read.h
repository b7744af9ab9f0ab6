#pragma once

#include "backend/supabase_client.h"
#include "core_export.h"

#include <QJsonArray>

#include <qcorotask.h>

#include <functional>

/// Reads every row of a filtered table query, one range of rows after another. The server may send fewer rows
/// than a range asks for (the hosted service caps every read at 1000 rows), so each next range starts after the
/// rows actually received, and the read ends only when a range comes back empty.
class CORVANTA_CORE_EXPORT PagedRead
{
public:
    static constexpr int kPageSize = 1000;
    /// Ranges read at the same time after the first one.
    static constexpr int kParallelRanges = 4;

    /// The query must order its rows by something unique (a key column last): without a stable order rows
    /// move between ranges and are read twice or not at all. After the first range, `parallel` ranges are kept
    /// asked for at all times (a new one as each answer comes in), each as large as the first answer was. Throws what a
    /// range's read throws.
    static QCoro::Task<QJsonArray> all(backend::TableQuery query, int pageSize = kPageSize,
                                       int parallel = kParallelRanges);
    /// The same read, handing each range's rows to `onRows` as soon as it and every range before it are in, so the
    /// caller can take in the rows while the later ranges are still on their way. Ranges come in read order; an
    /// empty range is not handed over.
    static QCoro::Task<> each(backend::TableQuery query, std::function<void(const QJsonArray&)> onRows,
                              int pageSize = kPageSize, int parallel = kParallelRanges);
};
