/*
 * A plain Sales Return page: it sets its object name, and the page placeholder builder fills in a
 * title and one describing line.
 */
#include "views/sell_return_view.h"

#include "views/widgets/page_placeholder.h"

SellReturnView::SellReturnView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sellReturnView"));
    PagePlaceholder::build(this, QStringLiteral("Sales Return"),
                           QStringLiteral("Take goods back against a saved memo and refund the customer."));
}
