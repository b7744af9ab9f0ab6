#pragma once

#include "views/purchases/invoice_list_view.h"

/// All Invoices: every purchase invoice of the account, newest date first.
class AllInvoicesView : public InvoiceListView
{
    Q_OBJECT
public:
    /// client: the backend client to use; with none the list says no one is logged in.
    explicit AllInvoicesView(backend::SupabaseClient* client, QWidget* parent = nullptr);
};
