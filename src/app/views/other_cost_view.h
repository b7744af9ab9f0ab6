#pragma once

#include <QWidget>

/// Other Cost: Rent, bills and other running costs.
class OtherCostView : public QWidget
{
    Q_OBJECT
public:
    explicit OtherCostView(QWidget* parent = nullptr);
};
