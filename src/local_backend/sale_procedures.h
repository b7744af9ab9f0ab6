#pragma once

namespace localbackend {
class LocalBackend;

/// The counter's stock procedures: `process_sell_transaction` takes a sold quantity off an item's stock,
/// `process_sell_transaction_update` applies the change of a memo line (a negative quantity gives stock back,
/// never more than the account's unsaved memos took).
void registerSaleProcedures(LocalBackend& backend);
} // namespace localbackend
