#pragma once

namespace localbackend {

class LocalBackend;

/// `add_item_with_totals`: a new item of the caller's account with its opening stock;
/// `update_item_and_apply_pmrp`: an edit of one of its items.
void registerItemProcedures(LocalBackend& backend);

} // namespace localbackend
