#pragma once

namespace localbackend {

class LocalBackend;

/// `apply_stock_action2`: the stock, price and supplier changes of a saved purchase or purchase return.
void registerPurchaseProcedures(LocalBackend& backend);

} // namespace localbackend
