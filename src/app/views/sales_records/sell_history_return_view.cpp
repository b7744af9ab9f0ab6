/*
 * Builds Sales Return History as the shared history page run with the return-history
 * configuration.
 */
#include "views/sales_records/sell_history_return_view.h"

SellHistoryReturnView::SellHistoryReturnView(std::shared_ptr<SalesRecordsBackend> backend, const Clock& clock,
                                             QWidget* parent)
    : SellHistoryBase(returnHistoryConfig(), std::move(backend), clock, parent)
{
}
