#pragma once

#include "core/core_export.h"
#include "counter/checkout_memo.h"

#include <QJsonArray>
#include <QString>
#include <QVariant>
#include <QVariantList>

/// The sums and texts of a saved sale, worked out the same way by every checkout step.
class CORVANTA_CORE_EXPORT CheckoutRules
{
public:
    struct Settled
    {
        double payable = 0;
        double paid = 0;
        double due = 0;
    };

    /// Below 0.0005 in magnitude gives 0; anything else is rounded to 3 decimals, halves away from zero.
    static double clean(double value);
    /// A number from a stored value (number or text); 0 when absent or unreadable.
    static double number(const QVariant& value);
    /// payable = S - D + P; paid from the Paid text (or the fallback) limited to 0..payable; due never below 0.
    static Settled settle(double subTotal, double discount, double previousDue, const QString& paidText,
                          double fallbackPaid);
    static Settled settle(const CheckoutMemo& memo);
    /// The shortest decimal text that reads back as the same number, always with a fractional part: 120.0, 12.5.
    static QString amountText(double value);
    /// The line's total price minus its share of the discount (tp x D / S), cleaned.
    static double charged(double totalPrice, double subTotal, double discount);

    /// Step 1 items: one per memo line.
    static QJsonArray sellHistoryItems(const CheckoutMemo& memo);
    /// Step 3 items: the lines with an item id, a name, a sale date and a quantity above 0.
    static QJsonArray itemTotalItems(const CheckoutMemo& memo);
    /// The customer's due record: item lines, an empty line and the six totals.
    static QString customerRecordText(const CheckoutMemo& memo, const Settled& settled);
    /// The final memo items, one per stored row.
    static QVariantList finalMemoItems(const CheckoutMemo& memo, const QString& memoIdText);
    /// Method key and amount to book: the split's positive entries, or cash alone when they do not add up to the
    /// paid amount; empty when the paid amount is not above 0.
    static QList<QPair<QString, double>> bookings(const CheckoutMemo& memo);
    /// The memo number text: user name in upper case, "-", the number padded to 5 digits.
    static QString formatMemoId(const QString& userName, qint64 number);
    /// Tells one memo's lines from another's under the same memo number.
    static QString fingerprint(const CheckoutMemo& memo);
};
