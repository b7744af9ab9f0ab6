/*
 * Total & Monthly Sales page: sets its object name and passes its title and one-line description
 * to PagePlaceholder::build.
 */
#include "views/item_based_total_sales_view.h"

#include "views/widgets/page_placeholder.h"

ItemBasedTotalSalesView::ItemBasedTotalSalesView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("itemBasedTotalSalesView"));
    PagePlaceholder::build(this, QStringLiteral("Total & Monthly Sales"),
                           QStringLiteral("Total and monthly sales of each item."));
}
