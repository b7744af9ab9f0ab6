#pragma once

#include <QWidget>

/// Total & Monthly Sales: Total and monthly sales of each item.
class ItemBasedTotalSalesView : public QWidget
{
    Q_OBJECT
public:
    explicit ItemBasedTotalSalesView(QWidget* parent = nullptr);
};
