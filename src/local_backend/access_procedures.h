#pragma once

namespace localbackend {

class LocalBackend;

/// The access and update objects: the edge function check_owner_role, the procedure
/// check_app_access (driven by the app_update_control table) and the installer downloads served
/// from the backend's "downloads" folder under /downloads/.
void registerAccessProcedures(LocalBackend& backend);

} // namespace localbackend
