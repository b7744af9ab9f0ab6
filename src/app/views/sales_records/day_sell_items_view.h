#pragma once

#include "views/sales_records/sell_history_base.h"

/// Sales Records: the items sold on a chosen day, summed per item.
class DaySellItemsView : public SellHistoryBase
{
    Q_OBJECT
public:
    DaySellItemsView(std::shared_ptr<SalesRecordsBackend> backend, const Clock& clock, QWidget* parent = nullptr);
};
