/*
 * Lists one supplier's purchase invoices by giving InvoiceListView texts built around the supplier
 * name and a reader that asks InvoiceLists for the Company kind with that name. openOverFrame
 * pushes a new list onto the root Navigator, whose back arrow then removes it.
 */
#include "views/purchases/company_invoice_list_view.h"

#include "purchases/invoice_lists.h"
#include "ui/navigator.h"

namespace {

// Cards and the dialog leave out the supplier, since every row shares it. A name "Alpha" gives the
// title bar "Invoice List - Alpha" and the empty text "No invoice found under Alpha.".
InvoiceListView::Texts texts(const QString& companyName)
{
    InvoiceListView::Texts t;
    t.errorPrefix = QStringLiteral("Failed to load invoice list: ");
    t.emptyText = QStringLiteral("No invoice found under ") + companyName + u'.';
    t.cardNoDate = QStringLiteral("-");
    t.cardNoId = QStringLiteral("No Invoice ID");
    t.cardCompany = InvoiceListView::Texts::CompanyLine::Never;
    t.dialogNoId = QStringLiteral("Invoice Details");
    t.dialogNoText = QStringLiteral("No item text found.");
    t.dialogCompany = false;
    t.titleBar = QStringLiteral("Invoice List - ") + companyName;
    return t;
}

} // namespace

CompanyInvoiceListView::CompanyInvoiceListView(const QString& companyName, backend::SupabaseClient* client,
                                               QWidget* parent)
    : InvoiceListView(
        QStringLiteral("companyInvoiceListView"), texts(companyName),
        [companyName](backend::SupabaseClient& c, QString uid) {
            // The name is captured by value, so each reload asks for the same supplier even if the
            // caller's string is gone.
            return InvoiceLists::read(c, InvoiceLists::Kind::Company, uid, {}, companyName);
        },
        client, parent)
    , m_companyName(companyName)
{
}

// Without a root navigator no view is made and false is returned; otherwise a parentless list is
// handed to the navigator's push.
bool CompanyInvoiceListView::openOverFrame(const QString& companyName, backend::SupabaseClient* client)
{
    Navigator* navigator = Navigator::root();
    if (!navigator)
        return false;
    navigator->push(new CompanyInvoiceListView(companyName, client));
    return true;
}
