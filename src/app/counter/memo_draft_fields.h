#pragma once

#include "core_export.h"
#include "shared/payment_split_service.h"

#include <QString>

#include <optional>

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
        /// The payable the kept Paid was shown against. The lines live in `memo_draft` and are written before
        /// the Paid that follows them, so a program killed in between leaves a Paid kept for other lines; a
        /// Paid whose payable no longer comes out of the kept memo is worked out again. Absent when kept by an
        /// earlier version: the Paid stands as kept.
        std::optional<double> paidPayable;
        /// The Paid was typed (or split) by the cashier rather than filled in from the payable: it stays when only
        /// the customer's due is found moved at start-up.
        bool paidTyped = false;
    };

    /// Writes every key in one write of the preferences.
    static void save(Preferences& preferences, const Values& values);
    /// Reads the keys with their defaults; a kept split that is not a JSON object is logged and dropped.
    static Values load(const Preferences& preferences);
    /// Removes every key.
    static void clear(Preferences& preferences);
    static void savePreviousDue(Preferences& preferences, double previousDue);
    /// True when `memo_draft` holds at least one row.
    static bool memoHasLines();

    static const QStringList& keys();
};
