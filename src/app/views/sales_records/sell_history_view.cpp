#include "views/sales_records/sell_history_view.h"

SellHistoryView::SellHistoryView(std::shared_ptr<SalesRecordsBackend> backend, QWidget* parent)
    : SellHistoryBase(sellHistoryConfig(), std::move(backend), parent)
{
}
