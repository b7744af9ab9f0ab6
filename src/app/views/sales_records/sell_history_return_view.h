#pragma once

#include "views/sales_records/sell_history_base.h"

/// Sales Return History: every return line of a chosen day with its seller and time.
class SellHistoryReturnView : public SellHistoryBase
{
    Q_OBJECT
public:
    SellHistoryReturnView(std::shared_ptr<SalesRecordsBackend> backend, const Clock& clock, QWidget* parent = nullptr);
};
