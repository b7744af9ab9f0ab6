/*
 * Names the widget cashOutView and fills it through PagePlaceholder::build with the Cash Out / In
 * title and description.
 */
#include "views/cash_out_view.h"

#include "views/widgets/page_placeholder.h"

CashOutView::CashOutView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("cashOutView"));
    PagePlaceholder::build(this, QStringLiteral("Cash Out / In"),
                           QStringLiteral("Record money taken out of or put into the till."));
}
