/*
 * A SellHistoryBase built with salesRecordsConfig(); the backend, clock and parent pass straight
 * through.
 */
#include "views/sales_records/day_sell_items_view.h"

DaySellItemsView::DaySellItemsView(std::shared_ptr<SalesRecordsBackend> backend, const Clock& clock, QWidget* parent)
    : SellHistoryBase(salesRecordsConfig(), std::move(backend), clock, parent)
{
}
