#pragma once

#include "dashboard/dashboard_card_data.h"

#include <QDialog>

/// "Sales & Return": a period's sales, returns and net values at MRP, buy price and sale price, and the sales profit.
class SalesReturnDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SalesReturnDialog(const DashboardCardData& card, QWidget* parent = nullptr);
};
