/*
 * Builds the Today's Invoices page as a named widget filled by PagePlaceholder with a heading and
 * a one-line description.
 */
#include "views/today_invoices_view.h"

#include "views/widgets/page_placeholder.h"

TodayInvoicesView::TodayInvoicesView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("todayInvoicesView"));
    PagePlaceholder::build(this, QStringLiteral("Today's Invoices"),
                           QStringLiteral("Purchase invoices recorded today."));
}
