#pragma once

#include "views/sales_records/sell_history_base.h"

/// Sales History: every sale line of a chosen day with its seller and time.
class SellHistoryView : public SellHistoryBase
{
    Q_OBJECT
public:
    explicit SellHistoryView(std::shared_ptr<SalesRecordsBackend> backend, QWidget* parent = nullptr);
};
