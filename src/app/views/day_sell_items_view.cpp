/*
 * Sales Records page: passes its title and a one-line description to PagePlaceholder::build.
 */
#include "views/day_sell_items_view.h"

#include "views/widgets/page_placeholder.h"

DaySellItemsView::DaySellItemsView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("daySellItemsView"));
    PagePlaceholder::build(this, QStringLiteral("Sales Records"), QStringLiteral("What was sold on a day."));
}
