#pragma once

#include "views/sales_records/sell_history_base.h"

/// Sales Return History: every return line of a chosen day with its seller and time.
class SellHistoryReturnView : public SellHistoryBase
{
    Q_OBJECT
public:
    explicit SellHistoryReturnView(std::shared_ptr<SalesRecordsBackend> backend, QWidget* parent = nullptr);
};
