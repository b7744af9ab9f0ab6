/*
 * Sets the page's object name, then has PagePlaceholder::build put the "Dashboard Summary" title
 * and a one-line description on it.
 */
#include "views/dashboard_view2.h"

#include "views/widgets/page_placeholder.h"

DashboardView2::DashboardView2(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dashboardView2"));
    PagePlaceholder::build(this, QStringLiteral("Dashboard Summary"),
                           QStringLiteral("Today's, this month's and this year's figures at a glance."));
}
