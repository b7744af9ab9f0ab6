#pragma once

#include <QString>

namespace localbackend {
class LocalBackend;
struct CallContext;

/// The saved memo archive's procedures over `sell_history`: `get_sell_history_memos` (MemoHeaders),
/// `get_sell_history_memo_by_id` (one memo of the
/// caller's account with its items, or null; as the hosted server does, a line's `item_id` carries its history id
/// and `history_id` its item id), `process_return_transaction_from_memo` (a return against one of the caller's
/// memos, its amounts checked against the memo the server holds: rows under the memo id + "r", stock back, the
/// memo's due left and the customer's due lowered by what the return collected, the dashboards' return and due
/// counters) and `save_customer_due_return_record` (the record of what one return of that memo collected, added to
/// the customer's history once). Both money steps apply once per
/// `p_idempotency_key`. And the sales history reports of one day ("yyyy-MM-dd"), `p_offset` and `p_limit` (never
/// negative) paging them: `get_sell_history_page` (the day's sales summed per item), `get_sell_history_all` (the
/// day's sale lines) and `get_return_history_page` (the day's return lines, those under a memo id ending in "r").
void registerSalesRecordProcedures(LocalBackend& backend);

/// Whether a return of the caller's memo `memoId` collected part of the customer's due: the sale's due record
/// then stays, or the customer would be let off that due twice.
bool returnCollectedDueOf(CallContext& ctx, const QString& memoId);

} // namespace localbackend
