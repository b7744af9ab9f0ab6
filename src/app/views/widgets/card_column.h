#pragma once

#include <QScrollArea>

#include <functional>

class QVBoxLayout;
class ScrollPaging;

/// A scrolling column of list cards above a stretch, made a window at a time: the first `step` cards at a reset,
/// `step` more each time the list asks for more (its paging reports a scroll near the end). The page says how a
/// row's card is made; the column never holds more rows than the page has.
class CardColumn : public QScrollArea
{
    Q_OBJECT
public:
    /// Makes the card of row `index`, a child of `parent`.
    using MakeCard = std::function<QWidget*(int index, QWidget* parent)>;

    /// `name` names the scroll area, `cardsName` (when given) the widget the cards stand in; `spacing` below 0 keeps
    /// the style's spacing; `pagingDistance` is how near the end a scroll asks for more.
    CardColumn(const QString& name, const QString& cardsName, int step, QWidget* parent, int spacing = -1,
               int pagingDistance = 200);

    /// Shows the first window of `count` rows, replacing every card.
    void reset(int count, MakeCard make);
    /// Makes the cards of the window shown now again (a row's card changed). Safe from a card's own event.
    void rebuild();
    /// Adds the next window's cards, when rows are left.
    void showMore();

    int step() const { return m_step; }
    /// How many rows the window holds now (at most the row count).
    int windowSize() const { return m_window; }
    /// How many cards the column holds now.
    int cardCount() const;
    /// The widget the cards stand in (their parent).
    QWidget* cards() const { return m_cards; }
    ScrollPaging* paging() const { return m_paging; }

private:
    void addCards(int from, int to);

    int m_step;
    int m_window;
    int m_count = 0;
    MakeCard m_make;
    QWidget* m_cards;
    QVBoxLayout* m_column;
    ScrollPaging* m_paging;
};
