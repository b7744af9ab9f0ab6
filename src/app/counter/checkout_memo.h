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
    QString shopInfo;
    /// The panel's reserved number, used when `lockedNo` is empty.
    std::optional<qint64> panelReservedNo;
};
