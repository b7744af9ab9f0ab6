#pragma once

#include "views/sales_records/sell_history_base.h"

/// Sales History: every sale line of a chosen day with its seller and time.
class SellHistoryView : public SellHistoryBase
{
    Q_OBJECT
public:
    SellHistoryView(std::shared_ptr<SalesRecordsBackend> backend, const Clock& clock, QWidget* parent = nullptr);
};
