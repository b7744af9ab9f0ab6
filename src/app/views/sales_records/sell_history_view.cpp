/*
 * Builds Sales History as the shared history page run with the sale-history configuration.
 */
#include "views/sales_records/sell_history_view.h"

SellHistoryView::SellHistoryView(std::shared_ptr<SalesRecordsBackend> backend, const Clock& clock, QWidget* parent)
    : SellHistoryBase(sellHistoryConfig(), std::move(backend), clock, parent)
{
}
