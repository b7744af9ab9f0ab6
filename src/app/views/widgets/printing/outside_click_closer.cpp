#include "views/widgets/printing/outside_click_closer.h"

#include "ui/common/dialog_frame.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace {

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

bool isPress(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick || type == QEvent::TouchBegin
        || type == QEvent::TabletPress;
}

bool isMouse(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
        || type == QEvent::MouseButtonDblClick;
}

// The widget a top-level window shows, if it is one of ours.
QWidget* widgetOf(QWindow* window)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->windowHandle() == window)
            return w;
    }
    return nullptr;
}

} // namespace

OutsideClickCloser::OutsideClickCloser(QDialog* dialog)
    : QObject(dialog)
    , m_dialog(dialog)
{
    dialog->setModal(false);
    // Modal all the same: the window behind it is dimmed as behind every other dialog.
    DialogFrame::markHeldModal(dialog);
    dialog->installEventFilter(this);
    if (dialog->isVisible()) {
        qApp->installEventFilter(this);
        m_watching = true;
    }
}

bool OutsideClickCloser::isInside(QObject* target) const
{
    QWidget* widget = qobject_cast<QWidget*>(target);
    if (!widget) {
        QWindow* window = qobject_cast<QWindow*>(target);
        while (window && !widget) {
            widget = widgetOf(window);
            window = window->transientParent();
        }
    }
    // Child windows (a popup list, a dialog opened from this one) have the dialog among their parents.
    for (; widget; widget = widget->parentWidget()) {
        if (widget == m_dialog)
            return true;
    }
    return false;
}

bool OutsideClickCloser::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_dialog) {
        if (event->type() == QEvent::Show && !m_watching) {
            qApp->installEventFilter(this);
            m_watching = true;
            // A dialog opened by a press (a card reacts on press) must not be closed by that same press travelling
            // on to the card's parents: it and its release go on as they would have.
            m_openingPress = QGuiApplication::mouseButtons() != Qt::NoButton;
        } else if (event->type() == QEvent::Hide && m_watching) {
            qApp->removeEventFilter(this);
            m_watching = false;
        }
        return false;
    }
    if (!m_watching || !isInput(event->type()))
        return false;
    if (!qobject_cast<QWidget*>(watched) && !qobject_cast<QWindow*>(watched))
        return false;
    if (isInside(watched))
        return false;
    if (m_openingPress && isMouse(event->type())) {
        if (event->type() == QEvent::MouseButtonRelease)
            m_openingPress = false;
        return false;
    }
    // Escape closes it too: without a window manager's focus the key reaches the window behind the dialog.
    const bool escape = event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    if (isPress(event->type()) || escape)
        m_dialog->reject();
    // Held back like a modal dialog holds it: the click that closes the dialog does nothing else.
    return true;
}
