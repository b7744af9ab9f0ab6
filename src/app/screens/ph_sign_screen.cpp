#include "screens/ph_sign_screen.h"

#include "core/route_navigator.h"
#include "ui/centered_message.h"

#include <QPushButton>
#include <QVBoxLayout>

PhSignScreen::PhSignScreen(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("phSignScreen"));
    const auto parts = CenteredMessage::build(this, QStringLiteral("Create your shop's account"),
                                              QStringLiteral("Sign up with the shop's e-mail address and a password. "
                                                             "Already registered? Sign in instead."));
    auto* signIn = new QPushButton(QStringLiteral("Sign in"), this);
    signIn->setObjectName(QStringLiteral("gotoLoginButton"));
    signIn->setFlat(true);
    signIn->setCursor(Qt::PointingHandCursor);
    parts.card->addWidget(signIn, 0, Qt::AlignLeft);
    connect(signIn, &QPushButton::clicked, this, [] {
        if (RouteNavigator* navigator = RouteNavigator::instance())
            navigator->replaceTopWith(QStringLiteral("/login"));
    });
}
