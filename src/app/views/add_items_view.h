#pragma once

#include <QWidget>

/// Add Product: Add a new item to the shop's stock.
class AddItemsView : public QWidget
{
    Q_OBJECT
public:
    explicit AddItemsView(QWidget* parent = nullptr);
};
