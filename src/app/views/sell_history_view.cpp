/*
 * A plain Sales History page: its object name, plus a title and one describing line from the page
 * placeholder builder.
 */
#include "views/sell_history_view.h"

#include "views/widgets/page_placeholder.h"

SellHistoryView::SellHistoryView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sellHistoryView"));
    PagePlaceholder::build(this, QStringLiteral("Sales History"), QStringLiteral("Every sale, memo by memo."));
}
