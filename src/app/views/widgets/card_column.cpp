/*
 * Builds a scrolling column of cards above a closing stretch and fills it one window at a time
 * through the page's MakeCard. reset() stores the row count and the maker and restarts at one
 * step; showMore() widens the window by a step and appends only the new cards; rebuild() remakes
 * the current window. The stretch always stays last, so the card count is the layout count minus
 * one.
 */
#include "views/widgets/card_column.h"

#include "views/widgets/money_page_parts.h"
#include "views/widgets/scroll_paging.h"

#include <QFrame>
#include <QVBoxLayout>

CardColumn::CardColumn(const QString& name, const QString& cardsName, int step, QWidget* parent, int spacing,
                       int pagingDistance)
    : QScrollArea(parent)
    , m_step(step)
    , m_window(step)
{
    setObjectName(name);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cards = new QWidget;
    if (!cardsName.isEmpty())
        m_cards->setObjectName(cardsName);
    m_column = new QVBoxLayout(m_cards);
    m_column->setContentsMargins(0, 0, 4, 0);
    if (spacing >= 0)
        m_column->setSpacing(spacing);
    m_column->addStretch();
    setWidget(m_cards);
    m_paging = new ScrollPaging(this, pagingDistance);
}

void CardColumn::reset(int count, MakeCard make)
{
    m_count = count;
    m_make = std::move(make);
    m_window = m_step;
    rebuild();
}

void CardColumn::rebuild()
{
    // Repaints stay off while every card is taken out and made again, so the column is never drawn
    // half empty.
    m_cards->setUpdatesEnabled(false);
    // Every card but the stretch below them.
    MoneyPageParts::takeOutWidgets(m_column, 1);
    // With step 20 and 45 rows, a reset makes rows 0 to 19; showMore then adds 20 to 39, and the
    // next call adds 40 to 44, because the window of 60 is capped at the row count.
    addCards(0, qMin(m_window, m_count));
    m_cards->setUpdatesEnabled(true);
}

void CardColumn::showMore()
{
    if (m_window >= m_count)
        return;
    const int from = cardCount();
    m_window += m_step;
    addCards(from, qMin(m_window, m_count));
}

int CardColumn::cardCount() const
{
    return m_column->count() - 1;
}

void CardColumn::addCards(int from, int to)
{
    // Each card goes just above the stretch, which keeps the stretch last.
    for (int i = from; i < to; ++i)
        m_column->insertWidget(m_column->count() - 1, m_make(i, m_cards));
}
