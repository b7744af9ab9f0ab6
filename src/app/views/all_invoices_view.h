#pragma once

#include <QWidget>

/// All Invoices: Every purchase invoice of the shop.
class AllInvoicesView : public QWidget
{
    Q_OBJECT
public:
    explicit AllInvoicesView(QWidget* parent = nullptr);
};
