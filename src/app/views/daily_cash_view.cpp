/*
 * Sets the page's object name, then has PagePlaceholder::build put the "All Cash Out / In" title
 * and a short description on it.
 */
#include "views/daily_cash_view.h"

#include "views/widgets/page_placeholder.h"

DailyCashView::DailyCashView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dailyCashView"));
    PagePlaceholder::build(this, QStringLiteral("All Cash Out / In"),
                           QStringLiteral("The history of cash taken out and put in."));
}
