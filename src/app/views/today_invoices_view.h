#pragma once

#include <QWidget>

/// Today's Invoices: Purchase invoices recorded today.
class TodayInvoicesView : public QWidget
{
    Q_OBJECT
public:
    explicit TodayInvoicesView(QWidget* parent = nullptr);
};
