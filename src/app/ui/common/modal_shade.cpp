/*
 * Lays a translucent black child over the top-level window that holds a dialog's parent, sized to
 * the window and raised above its other children. Event filters on that window and on the dialog
 * keep the shade's size in step with resizes and remove it when the dialog hides. The destroyed
 * connection removes it if the dialog is deleted without being hidden.
 */
#include "ui/common/modal_shade.h"

#include <QDialog>
#include <QEvent>
#include <QPainter>

namespace {

// Black at 54 %: dark enough to set the dialog apart, light enough to leave the page readable behind it.
const QColor kShade(0, 0, 0, 138);

} // namespace

ModalShade::ModalShade(QWidget* window, QDialog* dialog)
    : QWidget(window)
    , m_dialog(dialog)
{
    setObjectName(QStringLiteral("modalShade"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(window->rect());
    window->installEventFilter(this);
    dialog->installEventFilter(this);
    connect(dialog, &QObject::destroyed, this, &QObject::deleteLater);
    show();
    raise();
}

void ModalShade::cover(QDialog* dialog)
{
    QWidget* parent = dialog ? dialog->parentWidget() : nullptr;
    if (!parent)
        return;
    QWidget* window = parent->window();
    // One window can hold shades for several dialogs, so each shade is matched by its dialog; a
    // second cover call for the same dialog adds nothing.
    for (ModalShade* shade : window->findChildren<ModalShade*>(Qt::FindDirectChildrenOnly)) {
        if (shade->m_dialog == dialog)
            return;
    }
    new ModalShade(window, dialog);
}

ModalShade* ModalShade::over(const QWidget* window)
{
    return window ? window->findChild<ModalShade*>(QStringLiteral("modalShade"), Qt::FindDirectChildrenOnly) : nullptr;
}

void ModalShade::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), kShade);
}

bool ModalShade::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    if (watched == m_dialog && event->type() == QEvent::Hide) {
        // Hidden at once so it disappears together with the dialog. Deletion is deferred because
        // this runs inside the shade's own event filter.
        hide();
        deleteLater();
    }
    return QWidget::eventFilter(watched, event);
}
