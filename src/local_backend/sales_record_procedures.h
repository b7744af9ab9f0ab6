#pragma once

namespace localbackend {
class LocalBackend;

/// The saved memo archive's procedures over `sell_history`: `get_sell_history_memos` (one header per memo of the
/// caller's account, return memos included, newest first) and `get_sell_history_memo_by_id` (one memo of the
/// caller's account with its items, or null), and the sales history reports of one day, `p_offset` and `p_limit`
/// paging them: `get_sell_history_page` (the day's sales summed per item), `get_sell_history_all` (the day's sale
/// lines) and `get_return_history_page` (the day's return lines, those under a memo id ending in "r").
void registerSalesRecordProcedures(LocalBackend& backend);

} // namespace localbackend
