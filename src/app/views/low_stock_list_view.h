#pragma once

#include <QWidget>

/// Low Stock Products: Items at or below their low-stock alert level.
class LowStockListView : public QWidget
{
    Q_OBJECT
public:
    explicit LowStockListView(QWidget* parent = nullptr);
};
