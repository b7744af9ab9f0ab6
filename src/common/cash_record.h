#pragma once

#include "common/common_export.h"

#include <QDateTime>
#include <QString>

/// The record text of a cash out or cash in: written by the cash out/in page, read back by label by the cash
/// history browser. Lines joined by a single line feed:
///   "yyyy-MM-dd hh:mm AP" (12-hour clock), "Name: ", "Mobile: ", "Amount: " (two decimals, positive),
///   "Type: Cash Out" or "Type: Cash In", "Reason: " (trimmed; a reason of several lines keeps its breaks).
class CORVANTA_COMMON_EXPORT CashRecord
{
public:
    static const QString kCashOut; // "Cash Out"
    static const QString kCashIn; // "Cash In"

    /// The type word of a direction.
    static QString typeWord(bool cashOut) { return cashOut ? kCashOut : kCashIn; }

    /// The record text of one booking.
    static QString text(const QDateTime& at, const QString& name, const QString& mobile, double total, bool cashOut,
                        const QString& reason);
    /// The user name followed directly by the time in milliseconds since the epoch.
    static QString histId(const QString& userName, const QDateTime& at);

    /// The value of the first line that, trimmed, starts with `label` and ":": everything after that line's first
    /// colon, trimmed (further colons kept). Empty when no line matches.
    static QString findLineValue(const QString& text, const QString& label);

    /// The record's own type: the first "Type" line, so a reason cannot change it. True for a cash out.
    static bool isCashOut(const QString& text) { return findLineValue(text, QStringLiteral("Type")) == kCashOut; }
};
