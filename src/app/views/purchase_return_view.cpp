/*
 * Shows the Purchase Return page by handing its title and description to PagePlaceholder::build.
 */
#include "views/purchase_return_view.h"

#include "views/widgets/page_placeholder.h"

PurchaseReturnView::PurchaseReturnView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("purchaseReturnView"));
    PagePlaceholder::build(this, QStringLiteral("Purchase Return"), QStringLiteral("Return goods to a supplier."));
}
