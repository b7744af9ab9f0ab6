/*
 * Names the widget aboutView and fills it through PagePlaceholder::build with the Help & Support
 * title and description.
 */
#include "views/about_view.h"

#include "views/widgets/page_placeholder.h"

AboutView::AboutView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("aboutView"));
    PagePlaceholder::build(this, QStringLiteral("Help & Support"), QStringLiteral("About the program, updates, help and contact."));
}
