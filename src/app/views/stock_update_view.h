#pragma once

#include <QWidget>

/// Add Purchase: Record goods bought from a supplier.
class StockUpdateView : public QWidget
{
    Q_OBJECT
public:
    explicit StockUpdateView(QWidget* parent = nullptr);
};
