#pragma once

#include "views/purchases/invoice_list_view.h"

class Clock;

/// Today's Invoices: the purchase invoices dated today (the local date when the list loads), highest invoice
/// id first.
class TodayInvoicesView : public InvoiceListView
{
    Q_OBJECT
public:
    /// client: the backend client to use; with none the list says no one is logged in. clock: what "today" is
    /// at each load; it must outlive the page.
    TodayInvoicesView(backend::SupabaseClient* client, const Clock& clock, QWidget* parent = nullptr);
};
