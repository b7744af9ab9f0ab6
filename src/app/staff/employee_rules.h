#pragma once

#include "core_export.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

/// The rules of the employees screen and its dialog that need no widgets: how an employee's values are shown
/// and written, the amount fields' zero handling and the totals of a pay record.
namespace EmployeeRules {

/// A number of a row read through its text: 0 when missing or unreadable.
CORVANTA_CORE_EXPORT double numValue(const QJsonValue& value);

/// The text shown for `details`: empty for none; a text as it is; an object's `note` (untrimmed) when it is not
/// blank; any other object as its JSON text indented by two blanks ({} for the empty one); else its text.
CORVANTA_CORE_EXPORT QString detailsToText(const QJsonValue& details);

/// `details` to write from the "Details" text. A text left as `detailsToText` showed it keeps the stored value
/// (so an empty object stays {} and never becomes the note "{}"); otherwise {note: text trimmed}, or {} for an
/// empty text.
CORVANTA_CORE_EXPORT QJsonObject detailsToWrite(const QString& text, const QJsonValue& stored = {});

/// A history time for the list: "yyyy-MM-dd  h:mm AP" in local time; "-" for a blank text, a text that is not
/// an ISO-8601 date-time unchanged.
CORVANTA_CORE_EXPORT QString formatHistoryTime(const QString& text);

/// The zero handling of an amount field: trimmed; empty gives "0"; two or more characters starting with "0" lose
/// their leading zeros ("007" gives "7", "0.5" gives ".5"), and "0" when nothing is left.
CORVANTA_CORE_EXPORT QString zeroHandled(const QString& text);

/// A monthly amount as written: a number text with at least one decimal ("1500" gives "1500.0"); "0.0" for an
/// empty or unreadable text.
CORVANTA_CORE_EXPORT QString monthlyText(const QString& text);
/// A monthly chip on a tile: the label, ": " and the amount with two decimals ("Salary: 1500.00").
CORVANTA_CORE_EXPORT QString chipText(const QString& label, double amount);

/// The mobile as the employee's id: every blank removed, trimmed.
CORVANTA_CORE_EXPORT QString sanitizeMobile(const QString& text);

/// An amount text trimmed and read (0 when it does not read or holds more than twelve whole digits, as "1e20":
/// what cannot be held to the cent is not taken as an amount).
CORVANTA_CORE_EXPORT double amountOf(const QString& text);
/// The total of a pay record: the three amounts added, cleaned to two decimals (0 when not above 0 or when it has
/// more than twelve whole digits).
CORVANTA_CORE_EXPORT double payTotal(const QString& salary, const QString& bonus, const QString& others);

/// The arguments of `update_employee_with_history`: the bonus is sent together with the other pay as `p_bonus`,
/// and the other pay again as `p_others`.
CORVANTA_CORE_EXPORT QJsonObject payRecordArgs(const QString& empId, const QString& name, double salary, double bonus,
                                               double others, const QString& reason, const QString& userName,
                                               const QString& today);

} // namespace EmployeeRules
