#pragma once

#include <QWidget>

/// Companies / Suppliers: Suppliers, their invoices and their dues.
class CompanyView : public QWidget
{
    Q_OBJECT
public:
    explicit CompanyView(QWidget* parent = nullptr);
};
