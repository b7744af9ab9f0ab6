#include "items/short_expiry_list.h"

#include "backend/paged_read.h"
#include "backend/value_text.h"
#include "shared/expiry_rule.h"

#include <algorithm>

namespace {

QList<ShortExpiryList::Option> dayOptions()
{
    QList<ShortExpiryList::Option> out { { 0, QStringLiteral("Expiring Today") },
                                         { 1, QStringLiteral("Expiring in 1 day") } };
    for (int d = 2; d <= 10; ++d)
        out.append({ d, QStringLiteral("Expiring in %1 days").arg(d) });
    return out;
}

QList<ShortExpiryList::Option> monthOptions()
{
    QList<ShortExpiryList::Option> out { { 1, QStringLiteral("Expiring in this month") } };
    for (int m = 2; m <= 7; ++m)
        out.append({ m, QStringLiteral("Expiring in %1 month").arg(m) });
    return out;
}

} // namespace

const QList<ShortExpiryList::Option>& ShortExpiryList::options(WindowType type)
{
    static const QList<Option> days = dayOptions();
    static const QList<Option> months = monthOptions();
    return type == WindowType::Day ? days : months;
}

QString ShortExpiryList::label(WindowType type, int count)
{
    for (const Option& o : options(type))
        if (o.value == count)
            return o.label;
    return type == WindowType::Day ? QStringLiteral("Expiring Today") : QStringLiteral("Expiring in this month");
}

QString ShortExpiryList::emptyText(WindowType type, int count)
{
    return QStringLiteral("No item found for ") + label(type, count).toLower() + u'.';
}

QDate ShortExpiryList::monthOnly(const QDate& date)
{
    return QDate(date.year(), date.month(), 1);
}

QDate ShortExpiryList::addMonths(const QDate& date, int n)
{
    const int t = date.month() - 1 + n;
    return QDate(date.year() + t / 12, t % 12 + 1, 1);
}

QDate ShortExpiryList::dayTarget(const QDate& today, int days)
{
    return today.addDays(days);
}

QDate ShortExpiryList::monthTarget(const QDate& today, int months)
{
    return addMonths(monthOnly(today), qMax(0, months - 1));
}

namespace {

/// The row's `data` object (empty when null); throws when it is something else.
QJsonObject shortExpiryData(const QJsonObject& row)
{
    const QJsonValue data = row.value(QStringLiteral("data"));
    if (!data.isObject() && !data.isNull() && !data.isUndefined())
        throw backend::BackendError(QStringLiteral("item %1 has no readable data")
                                        .arg(row.value(QStringLiteral("item_id")).toVariant().toString()));
    return data.toObject();
}

} // namespace

StockItem ShortExpiryList::recordOf(const QJsonObject& row)
{
    shortExpiryData(row);
    return StockItem::fromRow(row, StockItem::Reading::Whole);
}

namespace {

struct ExpiringItem
{
    QDate expiry;
    StockItem record;
};

/// Adds the rows of `rows` whose expiry falls on `day` (day window) or in the month of `month` to `kept`; only
/// those become items, so a whole account can pass through a range at a time.
void keepExpiringInWindow(const QJsonArray& rows, ShortExpiryList::WindowType type, const QDate& day,
                          const QDate& month, QList<ExpiringItem>& kept)
{
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        const QJsonValue expiry = shortExpiryData(row).value(QStringLiteral("cdt"));
        const auto date = ExpiryRule::expiryDate(ValueText::of(expiry).trimmed());
        if (!date)
            continue;
        const bool inWindow = type == ShortExpiryList::WindowType::Day
            ? *date == day
            : date->year() == month.year() && date->month() == month.month();
        if (inWindow)
            kept.append({ *date, StockItem::fromRow(row, StockItem::Reading::Whole) });
    }
}

QList<StockItem> expiringSoonestFirst(QList<ExpiringItem> kept)
{
    std::stable_sort(kept.begin(), kept.end(),
                     [](const ExpiringItem& a, const ExpiringItem& b) { return a.expiry < b.expiry; });
    QList<StockItem> out;
    out.reserve(kept.size());
    for (ExpiringItem& k : kept)
        out.append(std::move(k.record));
    return out;
}

} // namespace

QList<StockItem> ShortExpiryList::select(const QJsonArray& rows, WindowType type, int count, const QDate& today)
{
    QList<ExpiringItem> kept;
    keepExpiringInWindow(rows, type, dayTarget(today, count), monthTarget(today, count), kept);
    return expiringSoonestFirst(std::move(kept));
}

backend::TableQuery ShortExpiryList::query(backend::SupabaseClient& client, const QString& ownerUid)
{
    return client.from(QStringLiteral("all_client_data"))
        .select(columns())
        .eq(QStringLiteral("owner_uid"), ownerUid)
        .order(QStringLiteral("item_id"));
}

QString ShortExpiryList::expiryPattern(WindowType type, int count, const QDate& today)
{
    if (type == WindowType::Month) {
        const QDate month = monthTarget(today, count);
        return QStringLiteral("*%1-*%2*").arg(month.year()).arg(month.month());
    }
    const QDate day = dayTarget(today, count);
    // A month-only expiry ("2026-05") is its month's last day, so that day's window takes the whole month's texts.
    if (day.day() == day.daysInMonth())
        return QStringLiteral("*%1-*%2*").arg(day.year()).arg(day.month());
    return QStringLiteral("*%1-*%2-*%3*").arg(day.year()).arg(day.month()).arg(day.day());
}

backend::TableQuery ShortExpiryList::windowQuery(backend::SupabaseClient& client, const QString& ownerUid,
                                                 WindowType type, int count, const QDate& today)
{
    return query(client, ownerUid).like(QStringLiteral("data->>cdt"), expiryPattern(type, count, today));
}

QCoro::Task<QList<StockItem>> ShortExpiryList::load(backend::SupabaseClient& client, QString ownerUid, WindowType type,
                                                    int count, QDate today)
{
    const QDate day = dayTarget(today, count);
    const QDate month = monthTarget(today, count);
    QList<ExpiringItem> kept;
    // A shop of a hundred thousand items would answer with tens of megabytes: the server sends only the rows
    // whose expiry text can fall in the window, each range is decoded on a worker thread and let go as soon as its
    // rows in the window are taken, so neither the window nor the program's memory ever holds the whole account.
    co_await PagedRead::each(windowQuery(client, ownerUid, type, count, today).decodeOffThread(),
                             [&](const QJsonArray& rows) { keepExpiringInWindow(rows, type, day, month, kept); });
    co_return expiringSoonestFirst(std::move(kept));
}
