/*
 * Attaches a ScrollPaging to a real QScrollArea and checks the two signals it emits. nearEnd comes
 * when the vertical position moves within the 200-pixel margin of the end, or when the content
 * cannot scroll at all; refreshRequested comes from a drag down at the top, a wheel turn past the
 * top, or F5. init builds a fresh 300 by 400 area over 2000-pixel content before each test and
 * waits until the scroll range exists, so each test starts at the top with a full range; cleanup
 * destroys the area.
 */
#include "views/widgets/scroll_paging.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

class TstScrollPaging : public QObject
{
    Q_OBJECT

    std::unique_ptr<QScrollArea> m_area;
    // Set again by every init over that test's new area.
    ScrollPaging* m_paging = nullptr;

    QScrollBar* bar() const { return m_area->verticalScrollBar(); }

private slots:
    void init()
    {
        m_area = std::make_unique<QScrollArea>();
        auto* content = new QWidget;
        content->setFixedHeight(2000);
        m_area->setWidget(content);
        m_area->resize(300, 400);
        // The 200 is the margin the first test pins down: with a maximum of 1600, value 1300 is
        // 300 from the end and stays quiet, while 1400 is exactly 200 away and fires.
        m_paging = new ScrollPaging(m_area.get(), 200);
        m_area->show();
        // The scroll range is only computed once the window is shown and laid out, so the test
        // polls for it instead of reading it at once.
        QVERIFY(QTest::qWaitForWindowExposed(m_area.get()));
        QTRY_VERIFY(bar()->maximum() > 1000);
    }
    void cleanup() { m_area.reset(); }

    void nearTheEndAsksForTheNextPage()
    {
        QSignalSpy nearEnd(m_paging, &ScrollPaging::nearEnd);
        bar()->setValue(bar()->maximum() - 300);
        QCOMPARE(nearEnd.size(), 0);
        bar()->setValue(bar()->maximum() - 200);
        QCOMPARE(nearEnd.size(), 1);
        // Each move inside the margin fires again, so the count goes to two rather than staying at
        // one.
        bar()->setValue(bar()->maximum());
        QCOMPARE(nearEnd.size(), 2);
    }

    void aListShorterThanItsViewAsksAtOnce()
    {
        QSignalSpy nearEnd(m_paging, &ScrollPaging::nearEnd);
        // At 100 pixels the content is shorter than the 400-pixel view, so nothing can scroll;
        // QTRY waits for the relayout to reach the paging.
        m_area->widget()->setFixedHeight(100);
        QTRY_VERIFY(nearEnd.size() >= 1);
    }

    // Rows just added (their show still queued) are shown and laid out before the end is judged: read at the old
    // end, the reader would seem to be at the end of the rows that came in under them.
    void rowsJustAddedAreLaidOutBeforeTheEndIsJudged()
    {
        // The content now takes its height from the layout, so added rows grow the scroll range.
        m_area->setWidgetResizable(true);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        const auto addRows = [column, content](int count) {
            for (int i = 0; i < count; ++i) {
                auto* row = new QWidget(content);
                row->setFixedHeight(100);
                column->addWidget(row);
            }
        };
        addRows(2);
        m_area->setWidget(content);
        QSignalSpy nearEnd(m_paging, &ScrollPaging::nearEnd);
        // Two rows fit in the view: the list cannot scroll, so its end is in view.
        m_paging->checkLaidOut();
        QCOMPARE(nearEnd.size(), 1);
        addRows(8);
        m_paging->checkLaidOut();
        QVERIFY(bar()->maximum() > 400);
        bar()->setValue(bar()->maximum());
        const int end = bar()->value();
        nearEnd.clear();
        addRows(10);
        // A row hidden on purpose stays hidden.
        auto* hidden = new QWidget(content);
        hidden->setFixedHeight(100);
        hidden->hide();
        column->addWidget(hidden);
        m_paging->checkLaidOut();
        // Ten new rows of 100 each, plus one spacing gap before each, extend the end; with spacing
        // s the maximum grows by 1000 + 10s, and the hidden row adds nothing.
        QCOMPARE(bar()->maximum(), end + 1000 + 10 * column->spacing());
        QCOMPARE(nearEnd.size(), 0);
        // The position stays where it was, now far from the new end, which is why no nearEnd came.
        QCOMPARE(bar()->value(), end);
        QVERIFY(hidden->isHidden());
    }

    void pullingDownAtTheTopRefreshes()
    {
        QSignalSpy refresh(m_paging, &ScrollPaging::refreshRequested);
        QWidget* viewport = m_area->viewport();
        // init leaves the bar at 0, so this drag starts at the top and runs further than
        // kPullDistance.
        QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(100, 20));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(100, 20 + ScrollPaging::kPullDistance + 5));
        QCOMPARE(refresh.size(), 1);
        // A short pull is no refresh.
        QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(100, 20));
        // A 20-pixel drag, which the test expects to fall short of kPullDistance.
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(100, 40));
        QCOMPARE(refresh.size(), 1);
        // Away from the top the same pull only scrolls.
        bar()->setValue(500);
        QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(100, 20));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(100, 20 + ScrollPaging::kPullDistance + 5));
        QCOMPARE(refresh.size(), 1);
    }

    void theWheelPastTheTopRefreshes()
    {
        QSignalSpy refresh(m_paging, &ScrollPaging::refreshRequested);
        const auto wheelUp = [this] {
            // An angle delta of 120 is one upward notch; the first notch at the top is not enough
            // and the second one refreshes.
            QWheelEvent e(QPointF(100, 100), m_area->viewport()->mapToGlobal(QPointF(100, 100)), QPoint(),
                          QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(m_area->viewport(), &e);
        };
        wheelUp();
        QCOMPARE(refresh.size(), 0);
        wheelUp();
        QCOMPARE(refresh.size(), 1);
    }

    void f5Refreshes()
    {
        QSignalSpy refresh(m_paging, &ScrollPaging::refreshRequested);
        // The key only reaches the area once its window is active and it holds focus.
        m_area->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_area.get()));
        m_area->setFocus();
        QTest::keyClick(m_area.get(), Qt::Key_F5);
        QCOMPARE(refresh.size(), 1);
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstScrollPaging)
#include "tst_scroll_paging.moc"
