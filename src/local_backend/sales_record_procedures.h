#pragma once

namespace localbackend {
class LocalBackend;

/// The saved memo archive's procedures over `sell_history`: `get_sell_history_memos` (one header per memo of the
/// caller's account, return memos included, newest first) and `get_sell_history_memo_by_id` (one memo of the
/// caller's account with its items, or null).
void registerSalesRecordProcedures(LocalBackend& backend);

} // namespace localbackend
