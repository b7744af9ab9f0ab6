#pragma once

namespace localbackend {

class LocalBackend;

/// The account and session handlers: edge functions `control_init` and `login_user_check`, and the
/// procedure `check_login_session`. One user name holds one live session at a time.
void registerSessionProcedures(LocalBackend& backend);

} // namespace localbackend
