#pragma once

namespace localbackend {
class LocalBackend;

/// The sale's save procedures: `save_sell_history_and_memo` (one `sell_history` row per memo line; a second save
/// of the same memo is refused with a unique violation), `apply_company_itemdaymonthlfst_amount_updates` (per-item
/// day, month and all-time sales and the period counters) and `save_customer_due_record` (the customer's current
/// due and a history entry).
void registerCheckoutProcedures(LocalBackend& backend);

/// `increment_client_payment_method`: adds a booked amount to a payment method's running total.
void registerCheckoutPaymentBooking(LocalBackend& backend);
} // namespace localbackend
