#pragma once

#include "local_backend/local_backend.h"

#include <QJsonArray>
#include <QString>

namespace localbackend::OpenSales {

/// Units of an item the account's counters have taken off the stock for memos not saved yet. A change of a sold
/// line may give back only what is still open, so no call can add stock that no sale took.
///
/// `save_sell_history_and_memo` settles the saved lines; a revert of that save opens them again.

/// An item's unit sale price (`dpr`) and unit buy price (`sfx`) as the server held them when units were taken.
struct UnitPrices
{
    double sale = 0;
    double buy = 0;
};

/// Counts `qty` (above 0) more units of the item as sold on an open memo, taken while the item had `prices`.
void add(CallContext& ctx, const QString& itemId, double qty, const UnitPrices& prices);

/// Takes `qty` (above 0) units back from the open sales of the item; refused when fewer are open.
void giveBack(CallContext& ctx, const QString& itemId, const QString& name, double qty);

/// Settles the quantities of saved lines (objects with `item_id`, `name` and `qty`, each quantity rounded to three
/// decimals) against the open sales, and answers what each item's open count went down by, for `reopen`. Refused
/// (22023), with nothing settled, when the lines list more of an item than is open, or when a line's MRP value
/// (`bmp`) or buy value (`bby`) is not its quantity at a unit price the item had when its open units were taken
/// (within the three-decimal rounding of the quantity and the value).
QJsonArray settle(CallContext& ctx, const QJsonArray& lines);

/// Opens again what `settle` answered.
void reopen(CallContext& ctx, const QJsonArray& settled);

} // namespace localbackend::OpenSales

namespace localbackend::UncountedSales {

/// What saved memos sold of each item (quantity and charged amount) that the period and per-item totals have not
/// counted yet. A memo's save adds its lines; `apply_company_itemdaymonthlfst_amount_updates` counts no more than
/// this, so no totals grow without a saved memo behind them.

/// Adds (sign 1) or takes back (sign -1) saved lines (objects with `item_id`, `qty` and `csp`). Taking back is
/// refused (409) when the lines have been counted since: their totals must be taken back first.
void addSaved(CallContext& ctx, const QJsonArray& lines, int sign);

/// Counts (sign 1) lines of the totals against what is uncounted, or gives them back (sign -1). Refused (400) beyond
/// it, for a line whose MRP or buy value is not its quantity at a unit price the item's saved lines were sold at,
/// and for lines that count all of an item but less than its charged amount.
void count(CallContext& ctx, const QJsonArray& lines, int sign);

/// Lists a saved memo by the item quantities of its lines, as not counted yet.
void addSavedMemo(CallContext& ctx, const QString& memoId, const QJsonArray& lines);

/// Takes a memo off the list as its save is taken back; refused (409) while the totals have counted it. A memo saved
/// before the list was kept is not on it, and only `addSaved`'s refusal holds for it.
void takeBackSavedMemo(CallContext& ctx, const QString& memoId);

/// Marks the first listed memo not counted yet whose lines are these as counted, and answers its id (empty when
/// none is).
QString countMemo(CallContext& ctx, const QJsonArray& lines);

/// Marks the memo `countMemo` answered as not counted again (nothing for an empty id).
void uncountMemo(CallContext& ctx, const QString& memoId);

} // namespace localbackend::UncountedSales

namespace localbackend {

class LocalStore;

namespace OpenSales {

/// Once per data folder, when it is opened: what the ledger of applied steps shows the account's keyed sales and
/// line changes took, less what its keyed memo saves listed, is open (and what those saves listed, less what keyed
/// totals counted, is uncounted), where that is more than the folder holds. A folder written before the server kept
/// these figures then saves the memos its counters still hold open.
void registerLedgerSeed(LocalStore& store);

} // namespace OpenSales

} // namespace localbackend
