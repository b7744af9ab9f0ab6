#pragma once

#include <QWidget>

/// Purchase Return: Return goods to a supplier.
class PurchaseReturnView : public QWidget
{
    Q_OBJECT
public:
    explicit PurchaseReturnView(QWidget* parent = nullptr);
};
