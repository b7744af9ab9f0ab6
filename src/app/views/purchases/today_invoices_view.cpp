/*
 * Sets up the Today's Invoices page as an InvoiceListView: it passes this page's texts and a
 * loader that reads the Today kind of invoice list for the user id, dated by the clock's date.
 */
#include "views/purchases/today_invoices_view.h"

#include "platform/clock.h"
#include "purchases/invoice_lists.h"

namespace {

// The wording the list view uses on this page: cardCompany Always puts the company line on each
// card, and dialogCompany adds it to the invoice dialog.
InvoiceListView::Texts texts()
{
    InvoiceListView::Texts t;
    t.errorPrefix = QStringLiteral("Failed to load today invoices: ");
    t.emptyText = QStringLiteral("No invoice found for today.");
    t.cardCompany = InvoiceListView::Texts::CompanyLine::Always;
    t.dialogNoId = QStringLiteral("Invoice");
    t.dialogNoText = QStringLiteral("No item data");
    t.dialogCompany = true;
    return t;
}

} // namespace

// The loader holds clock by reference and reads it on every load, not once here.
TodayInvoicesView::TodayInvoicesView(backend::SupabaseClient* client, const Clock& clock, QWidget* parent)
    : InvoiceListView(
        QStringLiteral("todayInvoicesView"), texts(),
        [&clock](backend::SupabaseClient& c, QString uid) {
            // Today as of this load: a list loaded before midnight keeps its day until reloaded.
            return InvoiceLists::read(c, InvoiceLists::Kind::Today, uid, clock.now().date());
        },
        client, parent)
{
}
