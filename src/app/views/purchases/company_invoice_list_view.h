#pragma once

#include "views/purchases/invoice_list_view.h"

/// The purchase invoices of one supplier, newest date first, with a title bar and a back arrow. The companies
/// page opens it over the main frame.
class CompanyInvoiceListView : public InvoiceListView
{
    Q_OBJECT
public:
    /// companyName: the supplier's name as the companies page shows it; only invoices saved under exactly this
    /// name are listed. client: the backend client to use; with none the list says no one is logged in.
    CompanyInvoiceListView(const QString& companyName, backend::SupabaseClient* client, QWidget* parent = nullptr);

    QString companyName() const { return m_companyName; }

    /// Opens the supplier's list over the frame's routes; the back arrow closes it. False when no route stack is
    /// shown.
    static bool openOverFrame(const QString& companyName, backend::SupabaseClient* client);

private:
    QString m_companyName;
};
