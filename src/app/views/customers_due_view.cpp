/*
 * Sets the page's object name, then has PagePlaceholder::build put the "Customers / Due" title and
 * a one-line description on it.
 */
#include "views/customers_due_view.h"

#include "views/widgets/page_placeholder.h"

CustomersDueView::CustomersDueView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("customersDueView"));
    PagePlaceholder::build(this, QStringLiteral("Customers / Due"),
                           QStringLiteral("Customers' dues and their collection."));
}
