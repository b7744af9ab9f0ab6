#pragma once

namespace localbackend {
class LocalBackend;

/// The memo panel's procedures: payment methods (`get_client_payment_methods`, `increment_client_payment_method`),
/// the memo counter (`get_or_create_memo_counter`, `increment_memo_counter`) and the shop texts
/// (`update_client_shop_condition`).
void registerMemoProcedures(LocalBackend& backend);
} // namespace localbackend
