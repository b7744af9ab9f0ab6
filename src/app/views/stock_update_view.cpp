/*
 * Names the Add Purchase page's widget and fills it through PagePlaceholder with a heading and a
 * one-line description of the page.
 */
#include "views/stock_update_view.h"

#include "views/widgets/page_placeholder.h"

StockUpdateView::StockUpdateView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("stockUpdateView"));
    PagePlaceholder::build(this, QStringLiteral("Add Purchase"),
                           QStringLiteral("Record goods bought from a supplier."));
}
