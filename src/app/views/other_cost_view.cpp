/*
 * Shows the Other Cost page by handing its title and one-line description to
 * PagePlaceholder::build.
 */
#include "views/other_cost_view.h"

#include "views/widgets/page_placeholder.h"

OtherCostView::OtherCostView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("otherCostView"));
    PagePlaceholder::build(this, QStringLiteral("Other Cost"), QStringLiteral("Rent, bills and other running costs."));
}
