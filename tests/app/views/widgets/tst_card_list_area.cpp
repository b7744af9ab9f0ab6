/*
 * Tests CardListArea, a widget that switches between a busy page, a scrolling card list and a
 * message page, keeps its cards above an optional footer, and emits refreshRequested on F5 and
 * nearEnd when the list is scrolled to its end. init builds a fresh area before each test
 * function, with the object names given in Names; the last test builds its own area to change
 * pullMessage. The column helper reads the list's layout directly, so order checks see exactly
 * what the area laid out.
 */
#include "ui/app_theme.h"
#include "views/widgets/card_list_area.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Each card is 40 px high, so the 30 cards in the refresh test take 1200 px, more than the 400 px
// area, and the list scrolls.
QWidget* card(const QString& name, int height = 40)
{
    auto* w = new QLabel(name);
    w->setObjectName(name);
    w->setFixedHeight(height);
    return w;
}

// The object names of the cards in the column, top to bottom, footer included.
QStringList column(const CardListArea& area)
{
    QStringList names;
    // Depends on the list scroll area being named "list" in the Names given to the area.
    auto* scroll = area.findChild<QScrollArea*>("list");
    QLayout* layout = scroll->widget()->layout();
    for (int i = 0; i < layout->count(); ++i) {
        // Layout items that hold no widget are skipped, so only cards and the footer are listed.
        if (QWidget* w = layout->itemAt(i)->widget())
            names << w->objectName();
    }
    return names;
}

} // namespace

class TstCardListArea : public QObject
{
    Q_OBJECT

    std::unique_ptr<CardListArea> m_area;

private slots:
    void init()
    {
        // The five names are, in order, the area's own object name, the busy page, the list, the
        // message scroll area and the message label, as the findChild calls below expect.
        m_area
            = std::make_unique<CardListArea>(CardListArea::Names { "area", "busy", "list", "messageScroll", "message" },
                                             CardListArea::Layout { 100, -1 });
        m_area->resize(300, 400);
        m_area->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_area.get()));
    }

    void pagesAndNames()
    {
        QCOMPARE(m_area->objectName(), QString("area"));
        QVERIFY(m_area->findChild<QWidget*>("busy")->isVisible()); // busy until told otherwise
        // Markup in the text must stay as literal characters, and the role sets the message's
        // colour style.
        m_area->showMessage("Error <b>loading</b>", AppTheme::Role::alertText);
        auto* message = m_area->findChild<QLabel*>("message");
        QVERIFY(message->isVisible());
        QCOMPARE(message->text(), QString("Error <b>loading</b>"));
        QCOMPARE(message->textFormat(), Qt::PlainText); // a backend's text is never read as markup
        QCOMPARE(message->property("role").toString(), QString(AppTheme::Role::alertText));
        // Without a role argument the role property is cleared, not left at the previous
        // alertText.
        m_area->showMessage("Nothing found");
        QVERIFY(message->property("role").toString().isEmpty());
        m_area->showCards();
        QVERIFY(m_area->findChild<QScrollArea*>("list")->isVisible());
        QVERIFY(!message->isVisible());
    }

    void cardsStayAboveTheFooter()
    {
        m_area->addFooter(card("footer"));
        m_area->appendCard(card("a"));
        m_area->appendCard(card("c"));
        // The index counts cards only, so b goes between a and c and the footer stays last.
        m_area->insertCard(1, card("b"));
        QCOMPARE(m_area->cardCount(), 3);
        QCOMPARE(column(*m_area), (QStringList { "a", "b", "c", "footer" }));
        QPointer<QWidget> first = m_area->findChild<QWidget*>("a");
        // clearCards deletes the cards (the QPointer becomes null) but keeps the footer.
        m_area->clearCards();
        QVERIFY(!first);
        QCOMPARE(m_area->cardCount(), 0);
        QCOMPARE(column(*m_area), QStringList { "footer" });
        m_area->appendCard(card("d"));
        QCOMPARE(column(*m_area), (QStringList { "d", "footer" }));
    }

    void refreshFromEitherPageAndNextPageFromTheCards()
    {
        QSignalSpy refresh(m_area.get(), &CardListArea::refreshRequested);
        QSignalSpy nearEnd(m_area.get(), &CardListArea::nearEnd);
        // The window must be active for the key clicks to reach the focused scroll area.
        m_area->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_area.get()));
        m_area->showMessage("Nothing found");
        auto* messageScroll = m_area->findChild<QScrollArea*>("messageScroll");
        messageScroll->setFocus();
        QTest::keyClick(messageScroll, Qt::Key_F5);
        QCOMPARE(refresh.size(), 1);

        for (int i = 0; i < 30; ++i)
            m_area->appendCard(card(QString("card%1").arg(i)));
        m_area->showCards();
        auto* list = m_area->findChild<QScrollArea*>("list");
        // QTRY waits for the layout to update the scroll bar's range after the 30 cards are added.
        QTRY_VERIFY(list->verticalScrollBar()->maximum() > 500);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_F5);
        QCOMPARE(refresh.size(), 2);
        // Earlier emissions are dropped so that only the scroll to the maximum is checked.
        nearEnd.clear();
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        QVERIFY(!nearEnd.isEmpty());
    }

    void listsWhoseMessageIsNotPulledAndAPageOfTheirOwn()
    {
        CardListArea::Layout layout;
        // With pullMessage off, F5 on the message page emits nothing, while the card list still
        // asks for a refresh.
        layout.pullMessage = false;
        CardListArea area({ "area", "busy", "list", "messageScroll", "message" }, layout);
        area.resize(300, 400);
        area.show();
        area.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&area));
        QSignalSpy refresh(&area, &CardListArea::refreshRequested);
        area.showMessage("No low stock item found.");
        auto* messageScroll = area.findChild<QScrollArea*>("messageScroll");
        messageScroll->setFocus();
        QTest::keyClick(messageScroll, Qt::Key_F5);
        QCOMPARE(refresh.size(), 0);
        area.showCards();
        QVERIFY(area.cardsShown());
        auto* list = area.findChild<QScrollArea*>("list");
        list->setFocus();
        QTest::keyClick(list, Qt::Key_F5);
        QCOMPARE(refresh.size(), 1);

        // A page's own card (an error card) in place of the list: the list no longer counts as shown.
        auto* errorCard = card("errorCard");
        // A widget added with addPage can be made current like the built-in pages; cardsShown is
        // then false even though the cards still exist.
        area.addPage(errorCard);
        area.setCurrentWidget(errorCard);
        QVERIFY(errorCard->isVisible());
        QVERIFY(!list->isVisible());
        QVERIFY(!area.cardsShown());
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstCardListArea)
#include "tst_card_list_area.moc"
