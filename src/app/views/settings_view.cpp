/*
 * Builds the Settings page as a placeholder: its object name, a title and a one-line description
 * of the page.
 */
#include "views/settings_view.h"

#include "views/widgets/page_placeholder.h"

SettingsView::SettingsView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("settingsView"));
    PagePlaceholder::build(this, QStringLiteral("Settings"), QStringLiteral("Profile, printing, the phone scanner and the shop's accounts."));
}
