#pragma once

#include "views/purchases/invoice_list_view.h"

/// Today's Invoices: the purchase invoices dated today (the local date when the list loads), highest invoice
/// id first.
class TodayInvoicesView : public InvoiceListView
{
    Q_OBJECT
public:
    /// client: the backend client to use; the shared one when null.
    explicit TodayInvoicesView(QWidget* parent = nullptr, backend::SupabaseClient* client = nullptr);
};
