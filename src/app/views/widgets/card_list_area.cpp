/*
 * Stacks three pages (a centred busy ring, a scrolling column of cards, and a scrolling message)
 * and switches between them with the show calls. The cards always fill the first layout slots,
 * counted by m_cardCount; footers sit below them and a stretch closes the column. Scroll paging on
 * the list forwards its near-end and refresh signals as the area's own; the message page can
 * forward a refresh too.
 */
#include "views/widgets/card_list_area.h"

#include "ui/app_theme.h"
#include "ui/common/busy_indicator.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

CardListArea::CardListArea(const Names& names, QWidget* parent)
    : CardListArea(names, Layout {}, parent)
{
}

CardListArea::CardListArea(const Names& names, Layout layout, QWidget* parent)
    : QStackedWidget(parent)
{
    setObjectName(names.area);

    // The busy page is added first, so it is the page the stack shows before any show call.
    m_busyPage = new QWidget;
    auto* busyLayout = new QVBoxLayout(m_busyPage);
    auto* busy = new BusyIndicator(m_busyPage);
    busy->setObjectName(names.busy);
    busyLayout->addWidget(busy, 0, Qt::AlignCenter);
    addWidget(m_busyPage);

    m_listScroll = new QScrollArea;
    m_listScroll->setObjectName(names.list);
    m_listScroll->setWidgetResizable(true);
    m_listScroll->setFrameShape(QFrame::NoFrame);
    auto* cards = new QWidget;
    m_cards = new QVBoxLayout(cards);
    m_cards->setContentsMargins(0, 0, 4, 0);
    m_cards->setSpacing(6);
    m_cards->addStretch(1);
    m_listScroll->setWidget(cards);
    addWidget(m_listScroll);

    m_messageScroll = new QScrollArea;
    m_messageScroll->setObjectName(names.messageScroll);
    m_messageScroll->setWidgetResizable(true);
    m_messageScroll->setFrameShape(QFrame::NoFrame);
    auto* messagePage = new QWidget;
    auto* messageLayout = new QVBoxLayout(messagePage);
    m_message = new QLabel;
    m_message->setObjectName(names.message);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    // A negative gap gives the label a stretch factor of 1, centring it in the page; otherwise it
    // sits that far below the top, with the stretch beneath it.
    if (layout.messageTopGap < 0) {
        messageLayout->addWidget(m_message, 1);
    } else {
        messageLayout->addSpacing(layout.messageTopGap);
        messageLayout->addWidget(m_message);
        messageLayout->addStretch(1);
    }
    m_messageScroll->setWidget(messagePage);
    addWidget(m_messageScroll);

    // Near-end requests come only from the card list; the message page, when it pages at all, asks
    // only for a refresh.
    m_paging = new ScrollPaging(m_listScroll, layout.nearEndDistance);
    connect(m_paging, &ScrollPaging::nearEnd, this, &CardListArea::nearEnd);
    connect(m_paging, &ScrollPaging::refreshRequested, this, &CardListArea::refreshRequested);
    if (layout.pullMessage) {
        auto* messagePaging = new ScrollPaging(m_messageScroll, layout.nearEndDistance);
        connect(messagePaging, &ScrollPaging::refreshRequested, this, &CardListArea::refreshRequested);
    }
}

void CardListArea::showBusy()
{
    setCurrentWidget(m_busyPage);
}

void CardListArea::showMessage(const QString& text, const char* role)
{
    m_message->setText(text);
    AppTheme::setRole(m_message, role);
    setCurrentWidget(m_messageScroll);
}

void CardListArea::showCards()
{
    setCurrentWidget(m_listScroll);
}

bool CardListArea::cardsShown() const
{
    return currentWidget() == m_listScroll;
}

void CardListArea::insertCard(int index, QWidget* card)
{
    // The index is clamped to the cards alone, so a card can never land below a footer or the
    // stretch: with 3 cards, index 10 inserts at 3 and index -2 inserts at 0.
    m_cards->insertWidget(qBound(0, index, m_cardCount), card);
    ++m_cardCount;
}

void CardListArea::clearCards()
{
    // Cards hold slots 0 to m_cardCount - 1, so taking slot 0 that many times deletes exactly the
    // cards and leaves footers and the stretch in place.
    for (; m_cardCount > 0; --m_cardCount) {
        QLayoutItem* item = m_cards->takeAt(0);
        delete item->widget();
        delete item;
    }
}

void CardListArea::addFooter(QWidget* footer)
{
    // Above the closing stretch, below every card and earlier footer.
    m_cards->insertWidget(m_cards->count() - 1, footer);
}
