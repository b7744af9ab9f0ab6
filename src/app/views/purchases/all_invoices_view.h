#pragma once

#include "views/purchases/invoice_list_view.h"

/// All Invoices: every purchase invoice of the account, newest date first.
class AllInvoicesView : public InvoiceListView
{
    Q_OBJECT
public:
    /// client: the backend client to use; the shared one when null.
    explicit AllInvoicesView(QWidget* parent = nullptr, backend::SupabaseClient* client = nullptr);
};
