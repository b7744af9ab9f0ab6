/*
 * Builds the Low Stock Products page by handing a title and a one-line description to
 * PagePlaceholder::build.
 */
#include "views/low_stock_list_view.h"

#include "views/widgets/page_placeholder.h"

LowStockListView::LowStockListView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("lowStockListView"));
    PagePlaceholder::build(this, QStringLiteral("Low Stock Products"),
                           QStringLiteral("Items at or below their low-stock alert level."));
}
