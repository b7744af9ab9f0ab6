#pragma once

#include "counter/memo_line.h"
#include "shared/payment_split_service.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

/// A copy of the whole open memo, taken when Save & New starts so that a failed save can put it back.
struct MemoSaveSnapshot
{
    /// The panel's memo lines as it last loaded them.
    QList<MemoLine> lines;
    /// Every `memo_draft` line (`id` included) in `id` order, amounts cleaned.
    QList<MemoLine> storedLines;
    QString customerName; // untrimmed
    QString customerMobile; // untrimmed
    QString paidText;
    QString discountText;
    double subTotal = 0;
    double totalBuy = 0;
    double totalMrp = 0;
    double totalCharged = 0;
    double discountAmount = 0;
    double previousDue = 0;
    double paidAmount = 0;
    /// The Paid was the cashier's own, not filled in from the payable.
    bool paidTyped = false;
    QString conditionText;
    /// Every amount cleaned; "cash" alone with the paid amount when the panel's split was empty.
    PaymentSplit paymentSplit;
    bool isLocked = false;
    std::optional<qint64> lockedNo;
    /// The staff user whose name the reserved number carries.
    QString lockedBy;
    std::optional<qint64> counter;
    QDateTime memoDateTime;
};
