/*
 * Lays out a page with one card centred both ways: stretches above and below centre it vertically,
 * and a row with stretches on either side centres it horizontally. Answers the two labels and the
 * card's layout, so the caller can change the texts and add buttons below them.
 */
#include "ui/centered_message.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

CenteredMessage::Parts CenteredMessage::build(QWidget* page, const QString& title, const QString& message)
{
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);

    auto* card = new QFrame(page);
    card->setObjectName(QStringLiteral("messageCard"));
    card->setMaximumWidth(460);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(32, 28, 32, 28);
    cardLayout->setSpacing(10);

    auto* titleLabel = new QLabel(title, card);
    titleLabel->setObjectName(QStringLiteral("messageTitle"));
    titleLabel->setWordWrap(true);
    cardLayout->addWidget(titleLabel);

    auto* messageLabel = new QLabel(message, card);
    messageLabel->setObjectName(QStringLiteral("messageText"));
    messageLabel->setWordWrap(true);
    messageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cardLayout->addWidget(messageLabel);

    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Stretch on both sides: the card takes up to its maximum width and stays centred.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // A stretch factor of 100 against 1 on each side gives the card nearly all spare width, up to
    // its 460 maximum.
    row->addWidget(card, 100);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    return { titleLabel, messageLabel, cardLayout };
}
