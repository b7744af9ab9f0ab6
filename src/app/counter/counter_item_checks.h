#pragma once

#include "core_export.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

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

    /// refresh()'s outcome for a stale cache when the item's whole row is in hand already (the search has just
    /// read it): the row as of the price check's `updated_at` is what refresh() would read again, so it is cached
    /// and returned with the checked prices. None when the row is of another moment; refresh() then reads it.
    static std::optional<QVariantMap> refreshFromRow(const QString& ownerUid, const QString& itemId,
                                                     const QJsonObject& row, const Prices& prices);

    static QString snackNoRow();
    static QString snackInvalid();
    static QString snackFailed();
};

/// A price check sent before its item is selected. A scanned code finds its item in the cache at once, so the
/// check for the item the search will select goes out beside the search instead of after its answer; the
/// selection that follows that search takes it when it selects the same item, and every other selection reads
/// the prices itself.
class CORVANTA_CORE_EXPORT PriceReadAhead : public QObject
{
    Q_OBJECT
public:
    /// Sends the check for `itemId` at once.
    static std::shared_ptr<PriceReadAhead> start(CounterBackend* backend, QString ownerUid, QString itemId);

    QString itemId() const { return m_itemId; }
    /// The check's answer, waited for when it is still out; throws what the check threw.
    QCoro::Task<CounterItemChecks::Prices> prices();

signals:
    void answered();

private:
    explicit PriceReadAhead(QString itemId);
    static QCoro::Task<> run(std::shared_ptr<PriceReadAhead> self, CounterBackend* backend, QString ownerUid);

    QString m_itemId;
    bool m_answered = false;
    CounterItemChecks::Prices m_prices;
    std::exception_ptr m_error;
};
