#pragma once

namespace localbackend {

class LocalBackend;

/// `get_stock_sales_overview` and the current-stock figures of the "memo_count" row, which follow every change of an
/// account's items.
void registerDashboardProcedures(LocalBackend& backend);

} // namespace localbackend
