#include "local_backend/builtin_procedures.h"

#include "local_backend/local_backend.h"
#include "local_backend/memo_procedures.h"
#include "local_backend/sale_procedures.h"

namespace localbackend {

void registerBuiltinProcedures(LocalBackend& backend)
{
    // Each area adds one line here.
    registerSaleProcedures(backend);
    registerMemoProcedures(backend);
}

} // namespace localbackend
