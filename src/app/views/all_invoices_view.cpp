/*
 * Names the widget allInvoicesView and fills it through PagePlaceholder::build with the All
 * Invoices title and a description.
 */
#include "views/all_invoices_view.h"

#include "views/widgets/page_placeholder.h"

AllInvoicesView::AllInvoicesView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("allInvoicesView"));
    PagePlaceholder::build(this, QStringLiteral("All Invoices"), QStringLiteral("Every purchase invoice of the shop."));
}
