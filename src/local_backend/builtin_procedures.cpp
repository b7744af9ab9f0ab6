#include "local_backend/builtin_procedures.h"

#include "local_backend/access_procedures.h"
#include "local_backend/local_backend.h"

namespace localbackend {

void registerBuiltinProcedures(LocalBackend& backend)
{
    // Each area adds one line here: register<Area>Procedures(backend);
    registerAccessProcedures(backend);
}

} // namespace localbackend
