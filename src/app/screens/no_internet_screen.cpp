#include "screens/no_internet_screen.h"

#include "ui/centered_message.h"

NoInternetScreen::NoInternetScreen(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("noInternetScreen"));
    CenteredMessage::build(this, QStringLiteral("No internet connection"),
                           QStringLiteral("The server cannot be reached. Check the network connection."));
}
