#pragma once

#include <QWidget>

/// Sales Return: Take goods back against a saved memo and refund the customer.
class SellReturnView : public QWidget
{
    Q_OBJECT
public:
    explicit SellReturnView(QWidget* parent = nullptr);
};
