#pragma once

#include <QWidget>

/// Payment Method: The shop's payment methods and their running totals.
class PaymentMethodView : public QWidget
{
    Q_OBJECT
public:
    explicit PaymentMethodView(QWidget* parent = nullptr);
};
