#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include <optional>

/// What the checkout reads of a memo being saved: a copy taken from the memo panel when Save & New starts, so
/// that changes on the cleared panel cannot alter the sale being saved.
struct CheckoutMemo
{
    /// The panel's memo line maps as they were.
    QList<QVariantMap> lines;
    /// The `memo_draft` rows (all columns, `id` included) in order of `id`; only these are deleted afterwards.
    QList<QVariantMap> storedRows;
    QString customerName;   // untrimmed
    QString customerMobile; // untrimmed
    QString paidText;       // the Paid input's text
    double subTotal = 0;
    double totalBuy = 0;
    double totalMrp = 0;
    double discountAmount = 0;
    double previousDue = 0;
    double paidAmount = 0;
    QString conditionText;
    /// Method key and cleaned amount, in the split's order; "cash" alone with the paid amount when the split is empty.
    QList<QPair<QString, double>> paymentSplit;
    std::optional<qint64> lockedNo;
    QDateTime memoDateTime;

    // From the panel, fixed for the save.
    QString memoIdText; // the memo number shown, which is the reserved one
    QString userName;
    QString shopInfo;
    /// The panel's reserved number, used when `lockedNo` is empty.
    std::optional<qint64> panelReservedNo;
};
