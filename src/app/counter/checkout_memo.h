#pragma once

#include "counter/memo_save_snapshot.h"

#include <QString>

#include <optional>

/// What the checkout reads of a memo being saved: the snapshot taken when Save & New starts, and the few panel
/// values the steps read beside it, fixed for the save so that changes on the cleared panel cannot alter the sale.
struct CheckoutMemo : MemoSaveSnapshot
{
    QString memoIdText; // the memo number shown, which is the reserved one
    QString userName;
    /// The name the reserved number carries: the staff user who reserved it, who may have signed out since.
    QString numberUserName;
    QString shopInfo;
    /// The memo's sale date ("memo_sell_date") as it stood when the cashier pressed save; blank: the day the save
    /// is captured.
    QString sellDate;
    /// The panel's reserved number, used when `lockedNo` is empty.
    std::optional<qint64> panelReservedNo;
};
