#pragma once

#include "backend/supabase_client.h"
#include "core_export.h"
#include "shared/item_record.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcorotask.h>

/// The short-expiry list's rules: the windows it offers (one day today or up to ten days ahead, or one calendar
/// month from the current one up to six ahead), which items fall in a window, and the whole-account read.
class CORVANTA_CORE_EXPORT ShortExpiryList
{
public:
    enum class WindowType { Day, Month };

    struct Option
    {
        int value;
        QString label;
    };

    /// The window menu's entries of a type, in menu order: days 0 to 10, months 1 to 7.
    static const QList<Option>& options(WindowType type);
    /// The label of the window `count` of a type; "Expiring Today" or "Expiring in this month" when no option has
    /// that value.
    static QString label(WindowType type, int count);
    /// "No item found for " and the label in lower case and a full stop.
    static QString emptyText(WindowType type, int count);

    /// The first day of the date's month.
    static QDate monthOnly(const QDate& date);
    /// The first day of the month `n` months after the date's (n is 0 or more).
    static QDate addMonths(const QDate& date, int n);
    /// The single day of a day window: calendar days after today, so a day of 23 or 25 hours (summer time
    /// starting or ending) never moves it.
    static QDate dayTarget(const QDate& today, int days);
    /// The first day of the single month of a month window: 1 is the current month.
    static QDate monthTarget(const QDate& today, int months);

    /// The page's item of a row: `data` with the row's `item_id`, `htl` and `jfx` over it, the stock and the
    /// alert level read as whole numbers (the text "12.5" is 0, the number 12.5 is 12). Throws when `data` is
    /// neither an object nor null.
    static StockItem recordOf(const QJsonObject& row);
    /// The records of the rows whose expiry falls in the window, soonest first (one day's in the rows' order);
    /// rows without a readable expiry are left out.
    static QList<StockItem> select(const QJsonArray& rows, WindowType type, int count, const QDate& today);

    static QString columns() { return QStringLiteral("owner_uid, item_id, htl, jfx, data"); }
    /// All of the account's items in a stable order, for reading page after page.
    static backend::TableQuery query(backend::SupabaseClient& client, const QString& ownerUid);
    /// A `like` pattern on the expiry text that every text whose date falls in the window matches ("*2026-*5*" for
    /// May 2026, "*2026-*5-*9*" for 9 May 2026): the year followed by "-", then the month, then for a day other than
    /// the month's last the day, as the page reads them (signs and leading zeros allowed, blanks around). Texts of
    /// other days match it too: the page's own reading still decides.
    static QString expiryPattern(WindowType type, int count, const QDate& today);
    /// query() narrowed to the rows whose expiry text matches expiryPattern().
    static backend::TableQuery windowQuery(backend::SupabaseClient& client, const QString& ownerUid, WindowType type,
                                           int count, const QDate& today);
    /// Reads every item of the account (past the server's row cap) and selects the window's; throws the read's
    /// failure.
    static QCoro::Task<QList<StockItem>> load(backend::SupabaseClient& client, QString ownerUid, WindowType type,
                                              int count, QDate today);
};
