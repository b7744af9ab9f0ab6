#include "views/widgets/scroll_paging.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QWheelEvent>

ScrollPaging::ScrollPaging(QAbstractScrollArea* area, int distance)
    : QObject(area)
    , m_area(area)
    , m_distance(distance)
{
    QScrollBar* bar = area->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &ScrollPaging::check);
    connect(bar, &QScrollBar::rangeChanged, this, &ScrollPaging::check);
    area->viewport()->installEventFilter(this);
    auto* refresh = new QShortcut(QKeySequence(Qt::Key_F5), area);
    refresh->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refresh, &QShortcut::activated, this, &ScrollPaging::refreshRequested);
}

void ScrollPaging::check()
{
    const QScrollBar* bar = m_area->verticalScrollBar();
    if (m_area->isVisible() && bar->value() >= bar->maximum() - m_distance)
        emit nearEnd();
}

void ScrollPaging::checkLaidOut()
{
    // New rows are shown and laid out by posted events: a row added to a shown list is shown on a later pass, the
    // content's layout runs after that, and the area's scroll range after it. Until all have run the range is the
    // one from before the page, whose end may be where the user stands.
    const auto* scroll = qobject_cast<QScrollArea*>(m_area);
    if (QLayout* column = scroll && scroll->widget() ? scroll->widget()->layout() : nullptr) {
        for (int i = 0; i < column->count(); ++i) {
            QWidget* row = column->itemAt(i)->widget();
            // The queued show shows what was not hidden on purpose.
            if (row && row->isHidden() && !row->testAttribute(Qt::WA_WState_ExplicitShowHide))
                row->show();
        }
        column->activate();
    }
    QCoreApplication::sendPostedEvents(m_area->viewport(), QEvent::LayoutRequest);
    check();
}

bool ScrollPaging::atTop() const
{
    const QScrollBar* bar = m_area->verticalScrollBar();
    return bar->value() <= bar->minimum();
}

bool ScrollPaging::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_area->viewport())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* e = static_cast<QMouseEvent*>(event);
        m_pressY = (e->button() == Qt::LeftButton && atTop()) ? int(e->position().y()) : -1;
        break;
    }
    case QEvent::MouseButtonRelease: {
        const auto* e = static_cast<QMouseEvent*>(event);
        const bool pulled = m_pressY >= 0 && e->position().y() - m_pressY >= kPullDistance && atTop();
        m_pressY = -1;
        if (pulled)
            emit refreshRequested();
        break;
    }
    case QEvent::Wheel: {
        const auto* e = static_cast<QWheelEvent*>(event);
        if (e->angleDelta().y() > 0 && atTop()) {
            m_wheelPull += e->angleDelta().y();
            if (m_wheelPull >= kWheelPull) {
                m_wheelPull = 0;
                emit refreshRequested();
            }
        } else {
            m_wheelPull = 0;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
