/*
 * Shows the Profile page through PagePlaceholder::build, with the page's title and a one-line
 * description of it.
 */
#include "views/profile_view.h"

#include "views/widgets/page_placeholder.h"

ProfileView::ProfileView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("profileView"));
    PagePlaceholder::build(this, QStringLiteral("Profile"),
                           QStringLiteral("Your staff profile, log-out and removal of the shop's records."));
}
