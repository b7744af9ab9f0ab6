#pragma once

namespace localbackend {

class LocalBackend;

/// `add_item_with_totals`: a new item of the caller's account with its opening stock.
void registerItemProcedures(LocalBackend& backend);

} // namespace localbackend
