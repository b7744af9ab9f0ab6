/*
 * Builds a centred message stating that start-up failed, with errorText as its body, plus a
 * right-aligned "Close" button that quits the whole application.
 */
#include "screens/startup_error_screen.h"

#include "ui/centered_message.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

StartupErrorScreen::StartupErrorScreen(const QString& errorText, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("startupErrorScreen"));
    const auto parts = CenteredMessage::build(this, QStringLiteral("Corvanta Tavo cannot start"), errorText);
    parts.message->setObjectName(QStringLiteral("startupErrorText"));
    auto* quit = new QPushButton(QStringLiteral("Close"), this);
    quit->setObjectName(QStringLiteral("startupCloseButton"));
    quit->setProperty("primary", true);
    quit->setCursor(Qt::PointingHandCursor);
    // The spacing separates the button from the message inside the card layout returned by
    // CenteredMessage::build.
    parts.card->addSpacing(8);
    parts.card->addWidget(quit, 0, Qt::AlignRight);
    connect(quit, &QPushButton::clicked, qApp, &QApplication::quit);
}
