#pragma once

#include "core_export.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <utility>

struct AllItemRow;
struct StockItem;

/// The counter's item search rules that need no screen: the query cleaning, the merge of the backend's
/// matches with the local cache, and the price check of a selected item.
class CORVANTA_CORE_EXPORT CounterSearch
{
public:
    static constexpr int kMinQueryLength = 3;
    static constexpr int kAutoSelectLength = 6;
    static constexpr int kLimit = 10;

    /// Keeps ASCII letters and digits, Bengali characters and "."; lower-cases the rest.
    static QString cleanQuery(const QString& text);
    /// The backend "or" filter for a cleaned query: search key or barcode begins with it, ignoring case.
    static QString orFilter(const QString& cleaned);

    /// One result record per backend row, in the backend's order; the cached copy supplies the record when
    /// present, the backend always supplies prices, stock and `jfx`. Items the backend did not return are not
    /// shown. Backend rows the cache search did not return are written to the cache (AllItemDB) on the way,
    /// all in one transaction, and only where the cached row differs.
    static QList<StockItem> mergeResults(const QString& ownerUid, const QJsonArray& backendRows,
                                         const QList<AllItemRow>& cacheRows);

    /// True when both prices are non-empty finite numbers: only then may the item be sold.
    static bool pricesValid(const QString& dpr, const QString& sfx);
    /// The MRP and buy price read from the texts the backend gave, when pricesValid.
    static std::optional<std::pair<double, double>> readPrices(const QString& dpr, const QString& sfx);
};
