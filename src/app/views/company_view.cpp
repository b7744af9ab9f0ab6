/*
 * Names the widget companyView and fills it through PagePlaceholder::build with the Companies /
 * Suppliers title and description.
 */
#include "views/company_view.h"

#include "views/widgets/page_placeholder.h"

CompanyView::CompanyView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("companyView"));
    PagePlaceholder::build(this, QStringLiteral("Companies / Suppliers"),
                           QStringLiteral("Suppliers, their invoices and their dues."));
}
