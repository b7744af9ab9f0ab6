#include "ui/common/snack_placement.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QList>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>

namespace {

// Lists are left out: a message over rows still lets their clicks through, and a page that is mostly list would
// otherwise leave no room.
bool isControl(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w)
        || qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w)
        || qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w);
}

// The visible controls on the holder, in its coordinates, without the bar's own parts.
QList<QRect> obstacles(const QWidget* holder, const QWidget* bar)
{
    QList<QRect> found;
    for (const QWidget* w : holder->findChildren<QWidget*>()) {
        if (w == bar || bar->isAncestorOf(w) || !isControl(w) || !w->isVisibleTo(holder) || w->isWindow())
            continue;
        const QRect shown = w->visibleRegion().boundingRect();
        if (shown.isEmpty())
            continue;
        found << shown.translated(w->mapTo(holder, QPoint(0, 0)));
    }
    return found;
}

// The lowest top at or above `top` where `bar` meets no obstacle; below `floor` when there is none.
int lowestFreeTop(QRect bar, int top, int floor, const QList<QRect>& blocks)
{
    while (top >= floor) {
        bar.moveTop(top);
        int next = top;
        for (const QRect& block : blocks) {
            if (block.intersects(bar))
                next = std::min(next, block.top() - bar.height() - 1);
        }
        if (next == top)
            return top;
        top = next;
    }
    return floor - 1;
}

} // namespace

QRect SnackPlacement::place(const QWidget* bar, const QSize& size, int margin)
{
    const QWidget* holder = bar->parentWidget();
    const QRect room = holder->rect();
    QRect rect(QPoint((room.width() - size.width()) / 2, 0), size);
    const int bottom = std::max(0, room.height() - size.height() - margin);
    const int top = lowestFreeTop(rect, bottom, 0, obstacles(holder, bar));
    rect.moveTop(top >= 0 ? top : bottom);
    return rect;
}
