/*
 * Checks an item's prices and cache freshness against its backend row before the counter uses it.
 * checkPrices reads only the id, the timestamp, dpr and sfx, and judges the prices with
 * CounterSearch::readPrices. refresh and refreshFromRow compare the row's updated_at with the
 * AllItemDB copy and rewrite the cached row only when the timestamps differ, or in refreshFromRow
 * when the row matches the checked version. PriceReadAhead starts a price check early and lets a
 * later prices() call wait for the result, rethrowing the failure if there was one.
 */
#include "counter/counter_item_checks.h"

#include "core/log_categories.h"
#include "counter/counter_backend.h"
#include "counter/counter_search.h"
#include "db/all_item_db.h"
#include "shared/item_record.h"

#include <tuple>

#include <QDateTime>
#include <QDebug>

#include <qcorosignal.h>

namespace {

QString colText(const QJsonObject& row, const QString& key)
{
    return ItemRecord::text(row.toVariantMap(), key);
}

// Two texts are the same moment when both parse, first as ISO with milliseconds and then with a
// space turned into 'T', and agree in UTC. A space-separated time and the same moment written with
// 'T' and another offset therefore compare equal.
bool sameInstant(const QString& a, const QString& b)
{
    QDateTime da = QDateTime::fromString(a, Qt::ISODateWithMs);
    QDateTime db = QDateTime::fromString(b, Qt::ISODateWithMs);
    if (!da.isValid())
        da = QDateTime::fromString(QString(a).replace(u' ', u'T'), Qt::ISODateWithMs);
    if (!db.isValid())
        db = QDateTime::fromString(QString(b).replace(u' ', u'T'), Qt::ISODateWithMs);
    // A text that fails to parse on either side never matches.
    return da.isValid() && db.isValid() && da.toUTC() == db.toUTC();
}

// The item's whole backend row as the cache keeps it, with the prices the check read.
QVariantMap cacheRow(const QString& ownerUid, const QString& itemId, const QJsonObject& row, const QString& dpr,
                     const QString& sfx)
{
    // The checked dpr and sfx overwrite what the full row carried, and iid is set to the item id,
    // before the row is stored under the backend's updated_at.
    QVariantMap fresh = ItemRecord::fromBackendRow(row);
    fresh.insert(QStringLiteral("iid"), itemId);
    fresh.insert(QStringLiteral("dpr"), dpr);
    fresh.insert(QStringLiteral("sfx"), sfx);
    AllItemDB::upsertItem(fresh, itemId, ownerUid, colText(row, QStringLiteral("updated_at")));
    return fresh;
}

} // namespace

QCoro::Task<CounterItemChecks::Prices> CounterItemChecks::checkPrices(CounterBackend* backend, QString ownerUid,
                                                                      QString itemId)
{
    const QJsonArray rows
        = co_await backend->readItem(ownerUid, itemId, QStringLiteral("item_id,updated_at,data->>dpr,data->>sfx"));
    Prices p;
    // With no backend row, p is returned as default-built, with none of its fields read.
    if (rows.isEmpty())
        co_return p;
    const QJsonObject row = rows.first().toObject();
    p.dpr = colText(row, QStringLiteral("dpr")).trimmed();
    p.sfx = colText(row, QStringLiteral("sfx")).trimmed();
    p.updatedAt = colText(row, QStringLiteral("updated_at")).trimmed();
    const auto prices = CounterSearch::readPrices(p.dpr, p.sfx);
    // mrp and buy are set only for a valid reading; otherwise they keep their defaults.
    p.outcome = prices ? PriceOutcome::Valid : PriceOutcome::Invalid;
    if (prices)
        std::tie(p.mrp, p.buy) = *prices;
    co_return p;
}

bool CounterItemChecks::cacheCurrent(const QString& ownerUid, const QString& itemId, const QString& updatedAt)
{
    // Without a backend timestamp the cache cannot be shown to be current.
    if (updatedAt.isEmpty())
        return false;
    // A cache read error is logged and counts as not current.
    try {
        const auto cached = AllItemDB::getItemById(itemId.trimmed(), ownerUid);
        return cached && sameInstant(ItemRecord::text(*cached, QStringLiteral("updated_at")).trimmed(), updatedAt);
    } catch (const std::exception& e) {
        qCDebug(lcCounter).noquote() << "Item cache read error: " + QString::fromUtf8(e.what());
    }
    return false;
}

QCoro::Task<QVariantMap> CounterItemChecks::refresh(CounterBackend* backend, QString ownerUid, QVariantMap record)
{
    const QString itemId = ItemRecord::text(record, QStringLiteral("iid")).trimmed();
    try {
        const auto cached = AllItemDB::getItemById(itemId, ownerUid);
        const QString cachedAt = cached ? ItemRecord::text(*cached, QStringLiteral("updated_at")).trimmed() : QString();
        // A short read of the timestamp and prices comes first; the full row is fetched only when
        // the cache does not match it.
        const QJsonArray shortRows
            = co_await backend->readItem(ownerUid, itemId, QStringLiteral("updated_at,data->>dpr,data->>sfx"));
        // With no backend row, the record is returned unchanged and without prices.
        if (shortRows.isEmpty())
            co_return record;
        const QJsonObject shortRow = shortRows.first().toObject();
        const QString updatedAt = colText(shortRow, QStringLiteral("updated_at")).trimmed();
        const QString dpr = colText(shortRow, QStringLiteral("dpr"));
        const QString sfx = colText(shortRow, QStringLiteral("sfx"));
        QVariantMap withPrices = record;
        withPrices.insert(QStringLiteral("dpr"), dpr);
        withPrices.insert(QStringLiteral("sfx"), sfx);
        // An empty backend timestamp or a matching cache returns the record with the fresh prices
        // but writes nothing to the cache.
        if (updatedAt.isEmpty() || (cached && sameInstant(cachedAt, updatedAt)))
            co_return withPrices;

        const QJsonArray full
            = co_await backend->readItem(ownerUid, itemId, QStringLiteral("item_id,htl,jfx,data,updated_at"));
        // If the full read finds no row, the prices from the short read are still returned.
        if (full.isEmpty())
            co_return withPrices;
        co_return cacheRow(ownerUid, itemId, full.first().toObject(), dpr, sfx);
    } catch (const std::exception& e) {
        qCDebug(lcCounter).noquote() << "Item timestamp refresh error: " + QString::fromUtf8(e.what());
    }
    co_return record;
}

std::optional<QVariantMap> CounterItemChecks::refreshFromRow(const QString& ownerUid, const QString& itemId,
                                                             const QJsonObject& row, const Prices& prices)
{
    const QString rowAt = colText(row, QStringLiteral("updated_at")).trimmed();
    // The row is cached only when its updated_at is the same moment the price check read;
    // otherwise nothing is written and nullopt is returned.
    if (prices.updatedAt.isEmpty() || !sameInstant(rowAt, prices.updatedAt))
        return std::nullopt;
    try {
        return cacheRow(ownerUid, itemId.trimmed(), row, prices.dpr, prices.sfx);
    } catch (const std::exception& e) {
        qCDebug(lcCounter).noquote() << "Item timestamp refresh error: " + QString::fromUtf8(e.what());
    }
    return std::nullopt;
}

QString CounterItemChecks::snackNoRow()
{
    return QStringLiteral("Item database-এ পাওয়া যায়নি। Item select করা হয়নি।");
}

QString CounterItemChecks::snackInvalid()
{
    return QStringLiteral("Database-এ DPR/SFX পাওয়া যায়নি বা invalid। Item select করা হয়নি।");
}

QString CounterItemChecks::snackFailed()
{
    return QStringLiteral("Database থেকে DPR/SFX যাচাই করা যায়নি। ইন্টারনেট পরীক্ষা করে আবার চেষ্টা করুন।");
}

PriceReadAhead::PriceReadAhead(QString itemId)
    : m_itemId(std::move(itemId))
{
}

std::shared_ptr<PriceReadAhead> PriceReadAhead::start(CounterBackend* backend, QString ownerUid, QString itemId)
{
    std::shared_ptr<PriceReadAhead> read(new PriceReadAhead(std::move(itemId)));
    run(read, backend, std::move(ownerUid)); // holds the read until its answer is in
    return read;
}

QCoro::Task<> PriceReadAhead::run(std::shared_ptr<PriceReadAhead> self, CounterBackend* backend, QString ownerUid)
{
    try {
        // Any exception, not only std::exception, is captured here so that prices() can rethrow
        // it.
        self->m_prices = co_await CounterItemChecks::checkPrices(backend, ownerUid, self->m_itemId);
    } catch (...) {
        self->m_error = std::current_exception();
    }
    // The flag is set before the signal, so a prices() call from now on returns without waiting.
    self->m_answered = true;
    emit self->answered();
}

QCoro::Task<CounterItemChecks::Prices> PriceReadAhead::prices()
{
    // The wait happens only while no answer is in; once answered, every call returns the same
    // prices or rethrows the same stored failure.
    if (!m_answered)
        co_await qCoro(this, &PriceReadAhead::answered);
    if (m_error)
        std::rethrow_exception(m_error);
    co_return m_prices;
}
