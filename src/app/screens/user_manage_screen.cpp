/*
 * Builds the user management screen, keeping the two mode flags and showing a centred message
 * whose title and text depend on first-owner mode.
 */
#include "screens/user_manage_screen.h"

#include "ui/centered_message.h"

UserManageScreen::UserManageScreen(bool firstOwnerMode, bool allowBack, QWidget* parent)
    : QWidget(parent)
    , m_firstOwnerMode(firstOwnerMode)
    , m_allowBack(allowBack)
{
    setObjectName(QStringLiteral("userManageScreen"));
    // First-owner mode explains that the account has no owner yet; otherwise a general description
    // of the screen is shown.
    if (firstOwnerMode) {
        CenteredMessage::build(this, QStringLiteral("Assign First Owner"),
                               QStringLiteral("No owner has been assigned to this account.\n\n"
                                              "Please assign the first owner before using this account."));
    } else {
        CenteredMessage::build(this, QStringLiteral("Accounts & User Management"),
                               QStringLiteral("The shop's accounts, users and roles."));
    }
}
