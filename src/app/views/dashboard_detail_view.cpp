/*
 * Chooses the title and description for the record page from its mode string, then has
 * PagePlaceholder::build put them on the page.
 */
#include "views/dashboard_detail_view.h"

#include "views/widgets/page_placeholder.h"

DashboardDetailView::DashboardDetailView(const QString& mode, QWidget* parent)
    : QWidget(parent)
    , m_mode(mode)
{
    setObjectName(QStringLiteral("dashboardDetailView"));
    // Daily is the fallback: "all_days", and also any string other than "all_months" or
    // "all_years", such as "" or "days", gives "Daily Records".
    QString title = QStringLiteral("Daily Records");
    QString description = QStringLiteral("The shop's figures, day by day.");
    if (mode == QLatin1String("all_months")) {
        title = QStringLiteral("Monthly Records");
        description = QStringLiteral("The shop's figures, month by month.");
    } else if (mode == QLatin1String("all_years")) {
        title = QStringLiteral("Yearly Records");
        description = QStringLiteral("The shop's figures, year by year.");
    }
    PagePlaceholder::build(this, title, description);
}
