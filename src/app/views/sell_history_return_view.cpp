/*
 * A plain Sales Return History page: it sets only its object name, and the page placeholder
 * builder fills it with a title and one line.
 */
#include "views/sell_history_return_view.h"

#include "views/widgets/page_placeholder.h"

SellHistoryReturnView::SellHistoryReturnView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sellHistoryReturnView"));
    PagePlaceholder::build(this, QStringLiteral("Sales Return History"),
                           QStringLiteral("Every sales return, memo by memo."));
}
