#include "screens/log_in_screen.h"

#include "core/route_navigator.h"
#include "ui/centered_message.h"

#include <QPushButton>
#include <QVBoxLayout>

LogInScreen::LogInScreen(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("logInScreen"));
    const auto parts = CenteredMessage::build(this, QStringLiteral("Sign in"),
                                              QStringLiteral("Sign in with your shop's e-mail address, its password "
                                                             "and your user name."));
    auto* signUp = new QPushButton(QStringLiteral("Create an account"), this);
    signUp->setObjectName(QStringLiteral("gotoSignUpButton"));
    signUp->setFlat(true);
    signUp->setCursor(Qt::PointingHandCursor);
    parts.card->addWidget(signUp, 0, Qt::AlignLeft);
    connect(signUp, &QPushButton::clicked, this, [] {
        if (RouteNavigator* navigator = RouteNavigator::instance())
            navigator->replaceTopWith(QStringLiteral("/signup"));
    });
}
