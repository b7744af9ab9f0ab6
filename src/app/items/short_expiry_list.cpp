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

QList<StockItem> ShortExpiryList::select(const QJsonArray& rows, WindowType type, int count, const QDate& today)
{
    const QDate day = dayTarget(today, count);
    const QDate month = monthTarget(today, count);
    struct Kept
    {
        QDate expiry;
        StockItem record;
    };
    QList<Kept> kept;
    for (const QJsonValue& value : rows) {
        // Only the rows in the window become items: the whole account passes through here.
        const QJsonObject row = value.toObject();
        const QJsonValue expiry = shortExpiryData(row).value(QStringLiteral("cdt"));
        const auto date = ExpiryRule::expiryDate(ValueText::of(expiry).trimmed());
        if (!date)
            continue;
        const bool inWindow
            = type == WindowType::Day ? *date == day : date->year() == month.year() && date->month() == month.month();
        if (inWindow)
            kept.append({ *date, StockItem::fromRow(row, StockItem::Reading::Whole) });
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.expiry < b.expiry; });
    QList<StockItem> out;
    out.reserve(kept.size());
    for (const Kept& k : kept)
        out.append(k.record);
    return out;
}

backend::TableQuery ShortExpiryList::query(backend::SupabaseClient& client, const QString& ownerUid)
{
    return client.from(QStringLiteral("all_client_data"))
        .select(columns())
        .eq(QStringLiteral("owner_uid"), ownerUid)
        .order(QStringLiteral("item_id"));
}

QCoro::Task<QList<StockItem>> ShortExpiryList::load(backend::SupabaseClient& client, QString ownerUid, WindowType type,
                                                    int count, QDate today)
{
    const QJsonArray rows = co_await PagedRead::all(query(client, ownerUid));
    co_return select(rows, type, count, today);
}
