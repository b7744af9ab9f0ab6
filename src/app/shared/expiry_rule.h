#pragma once

#include "core_export.h"

#include <QDate>
#include <QString>

#include <optional>

/// Reads an item's expiry text `cdt`: "yyyy-MM" means the last day of that month, "yyyy-MM-dd" that day.
class CORVANTA_CORE_EXPORT ExpiryRule
{
public:
    /// How a list decides that an expiry is past. Every mode treats an expiry in the current month or later
    /// as not past, and a text it cannot read as never past.
    enum class Mode {
        /// A real date, or a month as its last day, past when before today (counter, short-expiry list).
        ExactDay,
        /// Two or more parts, counted by year and month; a month outside 1..12 rolls over into the next year
        /// (low-stock list).
        ByMonth,
        /// Two or more parts, counted by year and month, the month from 1 to 12 (write-offs).
        ByCheckedMonth,
        /// Exactly two parts, year and month; a full date is never past (item list, purchase cards).
        MonthOnly,
    };

    /// Nothing for any other form, a non-number, a month outside 1..12 or a day the month does not have.
    static std::optional<QDate> expiryDate(const QString& cdt);
    /// Expired when the expiry date lies before today; an item expiring today is still sellable.
    static bool isExpired(const QString& cdt, const QDate& today);
    static bool isExpired(const QString& cdt, const QDate& today, Mode mode);
};
