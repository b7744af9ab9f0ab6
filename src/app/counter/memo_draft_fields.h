#pragma once

#include "core_export.h"
#include "shared/payment_split_service.h"

#include <QString>

class Preferences;

/// The open memo's header fields kept in preferences while the memo has lines, so that an interrupted memo
/// survives a restart.
class CORVANTA_CORE_EXPORT MemoDraftFields
{
public:
    struct Values
    {
        QString customerName;
        QString customerMobile;
        QString discount = QStringLiteral("0");
        QString paid;
        double previousDue = 0;
        QString condition = QStringLiteral("Condition (Tap to edit.)");
        PaymentSplit split;
    };

    /// Writes all seven keys in their order.
    static void save(Preferences& preferences, const Values& values);
    /// Reads the seven keys with their defaults; a kept split that is not a JSON object is logged and dropped.
    static Values load(const Preferences& preferences);
    /// Removes all seven keys.
    static void clear(Preferences& preferences);
    static void savePreviousDue(Preferences& preferences, double previousDue);
    /// True when `memo_draft` holds at least one row.
    static bool memoHasLines();

    static const QStringList& keys();
};
