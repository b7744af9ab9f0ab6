#pragma once

#include <QWidget>

/// Customers / Due: Customers' dues and their collection.
class CustomersDueView : public QWidget
{
    Q_OBJECT
public:
    explicit CustomersDueView(QWidget* parent = nullptr);
};
