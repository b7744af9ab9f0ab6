/*
 * Lays out the body of a page that has no screen in this build. It shows the title, a wrapped
 * description and a card that takes the remaining height, with a centred notice held between two
 * equal stretches. The notice's words come from notAvailableTitle and notAvailableText, so other
 * code can show or compare the same wording.
 */
#include "views/widgets/page_placeholder.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

QBoxLayout* PagePlaceholder::build(QWidget* page, const QString& title, const QString& description)
{
    // Installs the layout on `page`. Qt does not replace a layout a widget already has, so the
    // page must not have one yet.
    auto* outer = new QVBoxLayout(page);
    // The bottom reuses the side margin.
    outer->setContentsMargins(kSideMargin, kTopMargin, kSideMargin, kSideMargin);
    outer->setSpacing(6);

    auto* titleLabel = new QLabel(title, page);
    titleLabel->setObjectName(QStringLiteral("pageTitle"));
    outer->addWidget(titleLabel);

    auto* descriptionLabel = new QLabel(description, page);
    descriptionLabel->setObjectName(QStringLiteral("pageDescription"));
    descriptionLabel->setWordWrap(true);
    outer->addWidget(descriptionLabel);
    outer->addSpacing(14);

    auto* card = new QFrame(page);
    card->setObjectName(QStringLiteral("pageCard"));
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(24, 24, 24, 24);
    // Equal stretches above and below centre the two labels vertically within the card.
    cardLayout->addStretch(1);
    // Said plainly: a page that is not built yet is not an empty list, and must not read like one.
    auto* emptyTitle = new QLabel(notAvailableTitle(), card);
    emptyTitle->setObjectName(QStringLiteral("emptyStateTitle"));
    emptyTitle->setAlignment(Qt::AlignCenter);
    emptyTitle->setWordWrap(true);
    cardLayout->addWidget(emptyTitle);
    auto* emptyText = new QLabel(notAvailableText(title), card);
    emptyText->setObjectName(QStringLiteral("emptyStateText"));
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    cardLayout->addWidget(emptyText);
    cardLayout->addStretch(1);
    // Stretch factor 1 gives the card all the spare height of the page.
    outer->addWidget(card, 1);
    return outer;
}

QString PagePlaceholder::notAvailableTitle()
{
    return QStringLiteral("Not available in this version");
}

QString PagePlaceholder::notAvailableText(const QString& title)
{
    // The page title goes inside the quotes: a title of Reports reads "Reports" at the start of
    // the sentence.
    return QStringLiteral("\"%1\" is not available in this version of Corvanta Tavo.").arg(title);
}
