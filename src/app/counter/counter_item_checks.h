#pragma once

#include "core_export.h"

#include <QString>
#include <QVariantMap>

#include <qcorotask.h>

class CounterBackend;

/// The two backend checks of a selected item: its prices before the sale dialog opens, and the freshness of
/// the cached record afterwards.
class CORVANTA_CORE_EXPORT CounterItemChecks
{
public:
    enum class PriceOutcome { Valid, NoRow, Invalid };
    struct Prices
    {
        PriceOutcome outcome = PriceOutcome::NoRow;
        QString dpr;
        QString sfx;
        /// The two read as numbers, once, when Valid.
        double mrp = 0;
        double buy = 0;
        /// The row's `updated_at` as the same read gave it.
        QString updatedAt;
    };

    /// Reads the item's current `dpr` and `sfx`. Throws when the backend cannot be asked.
    static QCoro::Task<Prices> checkPrices(CounterBackend* backend, QString ownerUid, QString itemId);

    /// Whether the item cache holds the item as of `updatedAt` (the backend's, just read): then refresh() would only
    /// ask the backend again for what the price check has just read.
    static bool cacheCurrent(const QString& ownerUid, const QString& itemId, const QString& updatedAt);

    /// The record with the backend's current prices; re-read in full (and re-cached) only when the backend's
    /// `updated_at` differs from the cached one. Never throws: on failure the record comes back as it was.
    static QCoro::Task<QVariantMap> refresh(CounterBackend* backend, QString ownerUid, QVariantMap record);

    static QString snackNoRow();
    static QString snackInvalid();
    static QString snackFailed();
};
