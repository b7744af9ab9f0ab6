/*
 * Names the widget allItemsView and fills it through PagePlaceholder::build with the All Products
 * title and a one-line description.
 */
#include "views/all_items_view.h"

#include "views/widgets/page_placeholder.h"

AllItemsView::AllItemsView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("allItemsView"));
    PagePlaceholder::build(this, QStringLiteral("All Products"),
                           QStringLiteral("Find any item and update its details, prices and stock."));
}
