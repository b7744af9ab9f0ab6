#pragma once

#include "core_export.h"
#include "shared/payment_split_service.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

/// The rules of the money fields of the purchase and return pages, without their screens: Paid Amount, Due and
/// Adjust Amount kept consistent with Total Buy Price, and the payment split that follows Paid Amount.
class CORVANTA_CORE_EXPORT PurchaseMoney
{
public:
    /// What the fields hold after a balance: a text is set only where it must change.
    struct Balance
    {
        std::optional<QString> adjust;
        std::optional<QString> paid;
        QString due;
    };

    /// "0" for 0, else exactly two decimals: how the page writes a field it corrects.
    static QString fieldText(double value);
    /// Total Buy Price minus Adjust Amount, 0 when that is negative.
    static double maxPaid(const QString& totalBuyText, const QString& adjustText);
    /// Lowers Adjust Amount to Total Buy Price and Paid Amount to the maximum paid amount (refilled to it with
    /// `refillPaid`); Due is what remains.
    static Balance balance(const QString& totalBuyText, const QString& adjustText, const QString& paidText,
                           bool refillPaid);
    /// The amount cleaner of every payment screen: 3 decimals, a magnitude below 0.0005 is 0.
    static double clean(double value);
    /// The split's amounts above 0, added and cleaned.
    static double splitTotal(const PaymentSplit& split);
    /// Every listed method (`method_key`) at 0 and `paid`, when above 0, on "cash" alone.
    static PaymentSplit cashSplit(const QList<QVariantMap>& methods, double paid);
};
