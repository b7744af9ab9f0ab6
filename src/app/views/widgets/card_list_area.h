#pragma once

#include "views/widgets/scroll_paging.h"

#include <QStackedWidget>
#include <QString>

class QLabel;
class QScrollArea;
class QVBoxLayout;

/// The body of a card list page: a busy ring while the list loads, a message (nothing found, or why it
/// failed) in its place, or the cards in a scrolling column. Pulling the list or the message down (or F5
/// inside either) asks for a refresh; scrolling the cards near their end asks for the next page.
class CardListArea : public QStackedWidget
{
    Q_OBJECT
public:
    /// The object names of the area and its parts, for the page's tests and style sheets.
    struct Names
    {
        QString area;
        QString busy;
        QString list;
        QString messageScroll;
        QString message;
    };
    struct Layout
    {
        /// How near the end of the cards the next page is asked for, in pixels.
        int nearEndDistance = ScrollPaging::kDefaultDistance;
        /// Space above the message; negative centres the message in the page.
        int messageTopGap = -1;
        /// Whether pulling the message down asks for a refresh as pulling the cards does.
        bool pullMessage = true;
    };

    explicit CardListArea(const Names& names, QWidget* parent = nullptr);
    CardListArea(const Names& names, Layout layout, QWidget* parent = nullptr);

    void showBusy();
    /// The message alone, in the look of an AppTheme role (none: the page's).
    void showMessage(const QString& text, const char* role = nullptr);
    void showCards();
    bool cardsShown() const;

    /// Cards are inserted above anything added with addFooter().
    void insertCard(int index, QWidget* card);
    void appendCard(QWidget* card) { insertCard(m_cardCount, card); }
    /// Deletes every card.
    void clearCards();
    int cardCount() const { return m_cardCount; }
    /// A row below the last card (the list's end row).
    void addFooter(QWidget* footer);
    /// Another page of the area in place of the list (a page's error card), shown with setCurrentWidget().
    void addPage(QWidget* page) { addWidget(page); }

    QLabel* messageLabel() const { return m_message; }
    ScrollPaging* paging() const { return m_paging; }

signals:
    void refreshRequested();
    void nearEnd();

private:
    QScrollArea* m_listScroll = nullptr;
    QScrollArea* m_messageScroll = nullptr;
    QLabel* m_message = nullptr;
    QVBoxLayout* m_cards = nullptr;
    QWidget* m_busyPage = nullptr;
    ScrollPaging* m_paging = nullptr;
    int m_cardCount = 0;
};
