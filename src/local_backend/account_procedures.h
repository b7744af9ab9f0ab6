#pragma once

namespace localbackend {

class LocalBackend;

/// Accounts (branches), staff users and the account's payment methods: get_client_accounts, manage_users,
/// edit_user, add_client_account and add_client_payment_method. Changes that only the account's owner may make
/// are refused unless the call's staff session belongs to the account's active owner.
void registerAccountProcedures(LocalBackend& backend);

} // namespace localbackend
