#pragma once

#include <QWidget>

/// All Products: Find any item and update its details, prices and stock.
class AllItemsView : public QWidget
{
    Q_OBJECT
public:
    explicit AllItemsView(QWidget* parent = nullptr);
};
