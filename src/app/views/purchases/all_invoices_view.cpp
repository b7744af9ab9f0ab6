/*
 * Lists every purchase invoice of the signed-in account by giving InvoiceListView its general
 * texts and a reader that asks InvoiceLists for the All kind. There is no title bar, so the back
 * arrow is not shown.
 */
#include "views/purchases/all_invoices_view.h"

#include "purchases/invoice_lists.h"

namespace {

// A card shows the supplier line only when the row has a supplier, and the dialog shows the
// supplier too.
InvoiceListView::Texts texts()
{
    InvoiceListView::Texts t;
    t.errorPrefix = QStringLiteral("Failed to load invoices: ");
    t.emptyText = QStringLiteral("No invoice found.");
    t.cardNoDate = QStringLiteral("-");
    t.cardNoId = QStringLiteral("No Invoice ID");
    t.cardCompany = InvoiceListView::Texts::CompanyLine::WhenNotEmpty;
    t.dialogNoId = QStringLiteral("Invoice Details");
    t.dialogNoText = QStringLiteral("No item text found.");
    t.dialogCompany = true;
    return t;
}

} // namespace

AllInvoicesView::AllInvoicesView(backend::SupabaseClient* client, QWidget* parent)
    : InvoiceListView(
        QStringLiteral("allInvoicesView"), texts(),
        [](backend::SupabaseClient& c, QString uid) { return InvoiceLists::read(c, InvoiceLists::Kind::All, uid); },
        client, parent)
{
}
