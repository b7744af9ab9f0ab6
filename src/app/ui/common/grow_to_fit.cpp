#include "ui/common/grow_to_fit.h"

#include "ui/common/dialog_frame.h"

#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

// The height `w` wants at its present width: wrapped texts need more lines on a narrow one.
int neededHeight(QWidget* w)
{
    QLayout* layout = w->layout();
    if (!layout)
        return w->hasHeightForWidth() ? w->heightForWidth(w->width()) : w->sizeHint().height();
    layout->activate();
    const int preferred
        = layout->hasHeightForWidth() ? layout->totalHeightForWidth(w->width()) : layout->totalSizeHint().height();
    return std::max(preferred, layout->totalMinimumSize().height());
}

} // namespace

GrowToFit::GrowToFit(QWidget* part)
    : QObject(part)
    , m_part(part)
{
    part->installEventFilter(this);
}

void GrowToFit::watch(QWidget* part)
{
    if (!part->findChild<GrowToFit*>(QString(), Qt::FindDirectChildrenOnly))
        new GrowToFit(part);
}

bool GrowToFit::eventFilter(QObject* watched, QEvent* event)
{
    // After the show has reached the layouts, so they count the part.
    if ((watched == m_part && event->type() == QEvent::ShowToParent)
        || (watched == m_part->window() && watched != m_part && event->type() == QEvent::Show))
        QTimer::singleShot(0, this, &GrowToFit::grow);
    return false;
}

void GrowToFit::grow()
{
    QWidget* window = m_part->window();
    if (window == m_part || !m_part->isVisibleTo(window))
        return;
    if (!window->isVisible()) {
        // Shown with the part already in it: the window's first layout may still leave the part short of room.
        if (!m_watchedWindow) {
            m_watchedWindow = true;
            window->installEventFilter(this);
        }
        return;
    }
    const QScreen* screen = window->screen();
    int tallest = screen ? screen->availableGeometry().height() : QWIDGETSIZE_MAX;
    // A dialog stays inside the window it opens over.
    if (qobject_cast<QDialog*>(window) && window->parentWidget())
        tallest = std::min(tallest, window->parentWidget()->window()->height() - 2 * DialogFrame::kWindowMargin);
    // A scroll area that showed all of its content before keeps showing all of it, the part included, as far as
    // the window may grow; beyond that it scrolls.
    for (QWidget* w = m_part->parentWidget(); w && w != window; w = w->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(w);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(m_part))
            continue;
        const int shown = area->viewport()->height();
        const int needed = neededHeight(area->widget());
        const int room = std::max(0, tallest - window->height());
        if (needed > shown && room > 0)
            area->setMinimumHeight(area->height() + std::min(needed - shown, room));
    }
    const int needed = std::min(neededHeight(window), tallest);
    // A window of a fixed width (a dialog fitted to its window) takes the height its content needs at that width,
    // also when it opened taller.
    const bool fixedWidth = window->minimumWidth() == window->maximumWidth();
    if (needed > window->height() || (needed < window->height() && fixedWidth)) {
        if (window->maximumHeight() < needed)
            window->setMaximumHeight(needed);
        window->resize(window->width(), needed);
    }
    if (qobject_cast<QDialog*>(window) && window->parentWidget()) {
        // Grown where it stood, it may reach past the bottom of the window it opens over: it moves up into it.
        const QWidget* over = window->parentWidget()->window();
        const QRect room = QRect(over->mapToGlobal(QPoint(0, 0)), over->size())
                               .adjusted(0, DialogFrame::kWindowMargin, 0, -DialogFrame::kWindowMargin);
        const QRect frame = window->frameGeometry();
        if (frame.bottom() > room.bottom())
            window->move(window->x(), std::max(room.top(), window->y() - (frame.bottom() - room.bottom())));
    }
}
