#pragma once

namespace localbackend {
class LocalBackend;

/// The sale's save procedures: `save_sell_history_and_memo` (one `sell_history` row per memo line; a second save
/// of the same memo is refused with a unique violation), `apply_company_itemdaymonthlfst_amount_updates` (per-item
/// day, month and all-time sales and the period counters) and `save_customer_due_record` (the customer's current
/// due and a history entry), and the payment-method booking `increment_client_payment_method`.
void registerCheckoutProcedures(LocalBackend& backend);

} // namespace localbackend
