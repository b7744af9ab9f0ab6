#include "ui/common/first_paint.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

void FirstPaint::then(QWidget* widget, std::function<void()> step)
{
    if (widget && step)
        new FirstPaint(widget, std::move(step));
}

FirstPaint::FirstPaint(QWidget* widget, std::function<void()> step)
    : QObject(widget)
    , m_widget(widget)
    , m_step(std::move(step))
{
    // The whole application's paints: a widget covered by its children gets no paint event of its own.
    qApp->installEventFilter(this);
}

bool FirstPaint::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_painted && event->type() == QEvent::Paint && m_widget && watched->isWidgetType()
        && (watched == m_widget || m_widget->isAncestorOf(static_cast<QWidget*>(watched)))) {
        m_painted = true;
        qApp->removeEventFilter(this);
        // Queued: the frame being painted reaches the screen before the event loop runs the step. Deleting this
        // (a child of the widget) with the widget drops the step.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_widget)
                    m_step();
                deleteLater();
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}
