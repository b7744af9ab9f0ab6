/*
 * Registers every procedure area with a LocalBackend by calling each area's register function in
 * turn, sales first and purchases last.
 */
#include "local_backend/builtin_procedures.h"

#include "local_backend/access_procedures.h"
#include "local_backend/account_procedures.h"
#include "local_backend/checkout_procedures.h"
#include "local_backend/dashboard_procedures.h"
#include "local_backend/item_procedures.h"
#include "local_backend/label_procedures.h"
#include "local_backend/local_backend.h"
#include "local_backend/memo_procedures.h"
#include "local_backend/money_procedures.h"
#include "local_backend/purchase_procedures.h"
#include "local_backend/sale_procedures.h"
#include "local_backend/sales_record_procedures.h"
#include "local_backend/session_procedures.h"
#include "local_backend/stock_alert_procedures.h"

namespace localbackend {

void registerBuiltinProcedures(LocalBackend& backend)
{
    // Each area adds one line here.
    registerSaleProcedures(backend);
    // Each call receives the same backend, and every area listed in the includes is registered
    // once here.
    registerSessionProcedures(backend);
    registerLabelProcedures(backend);
    registerMemoProcedures(backend);
    registerCheckoutProcedures(backend);
    registerAccessProcedures(backend);
    registerAccountProcedures(backend);
    registerItemProcedures(backend);
    registerDashboardProcedures(backend);
    registerSalesRecordProcedures(backend);
    registerStockAlertProcedures(backend);
    registerMoneyProcedures(backend);
    registerPurchaseProcedures(backend);
}

} // namespace localbackend
