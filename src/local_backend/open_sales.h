#pragma once

#include "local_backend/local_backend.h"

#include <QJsonArray>
#include <QString>

namespace localbackend::OpenSales {

/// Units of an item the account's counters have taken off the stock for memos not saved yet. A change of a sold
/// line may give back only what is still open, so no call can add stock that no sale took.
///
/// `save_sell_history_and_memo` settles the saved lines; a revert of that save opens them again.

/// Counts `qty` (above 0) more units of the item as sold on an open memo.
void add(CallContext& ctx, const QString& itemId, double qty);

/// Takes `qty` (above 0) units back from the open sales of the item; refused when fewer are open.
void giveBack(CallContext& ctx, const QString& itemId, const QString& name, double qty);

/// Settles the quantities of saved lines (objects with `item_id` and `qty`) against the open sales, and answers
/// what each item's open count went down by, for `reopen`.
QJsonArray settle(CallContext& ctx, const QJsonArray& lines);

/// Opens again what `settle` answered.
void reopen(CallContext& ctx, const QJsonArray& settled);

} // namespace localbackend::OpenSales
