#pragma once

#include "core_export.h"

#include <QString>

/// The add form's expiry entry: digits laid out as yyyy-MM-dd while typed, months and days that no calendar
/// has refused, and a typed year and month completed to the month's last day. The item list's edit panel
/// has rules of its own; only the calendar routines are shared.
class CORVANTA_CORE_EXPORT ExpireDateFormatter
{
public:
    /// The text to keep after an edit from `previous` to `next`: `previous` when the edit is refused.
    static QString formatEditUpdate(const QString& previous, const QString& next);
};

/// What the change handler makes of the entry's text.
struct CORVANTA_CORE_EXPORT ExpireDateChange
{
    QString text; ///< the entry's text after the change
    bool selectDay = false; ///< the day part (last two characters) is selected
    bool valid = true;
};

class CORVANTA_CORE_EXPORT ExpireDateEntry
{
public:
    /// "yyyy-MM" becomes that month's last day with the day selected; an empty text or a real "yyyy-MM-dd"
    /// date is valid; anything else is not.
    static ExpireDateChange handleChanged(const QString& text);
};

namespace calendar {
CORVANTA_CORE_EXPORT int daysInMonth(int year, int month);
}
