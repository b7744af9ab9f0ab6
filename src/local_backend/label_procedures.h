#pragma once

namespace localbackend {

class LocalBackend;

/// Barcode labels: `ensure_item_barcode`.
void registerLabelProcedures(LocalBackend& backend);

} // namespace localbackend
