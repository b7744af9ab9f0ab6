#pragma once

#include "core/core_export.h"

#include <QDate>
#include <QString>

#include <optional>

/// Reads an item's expiry text `cdt`: "yyyy-MM" means the last day of that month, "yyyy-MM-dd" that day.
class CORVANTA_CORE_EXPORT ExpiryRule
{
public:
    /// Nothing for any other form, a non-number, a month outside 1..12 or a day the month does not have.
    static std::optional<QDate> expiryDate(const QString& cdt);
    /// Expired when the expiry date lies before today; an item expiring today is still sellable.
    static bool isExpired(const QString& cdt, const QDate& today);
};
