/*
 * Names the widget addItemsView and fills it through PagePlaceholder::build with the Add Product
 * title and description.
 */
#include "views/add_items_view.h"

#include "views/widgets/page_placeholder.h"

AddItemsView::AddItemsView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("addItemsView"));
    PagePlaceholder::build(this, QStringLiteral("Add Product"), QStringLiteral("Add a new item to the shop's stock."));
}
