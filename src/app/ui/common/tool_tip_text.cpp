#include "ui/common/tool_tip_text.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QScreen>
#include <QTextLayout>
#include <QTextOption>
#include <QToolTip>
#include <QWidget>

#include <algorithm>

namespace {

// A tooltip's line is at most this many average characters: a long name reads as a block, not as one line across
// the screen.
constexpr int kTipLineChars = 60;
// Room left on either side of a tooltip on its screen, for its frame and padding.
constexpr int kTipScreenMargin = 24;

int tipLineWidth(const QFontMetrics& fm, const QWidget* near)
{
    const QScreen* screen = near ? near->screen() : QGuiApplication::primaryScreen();
    int widest = fm.averageCharWidth() * kTipLineChars;
    if (screen)
        widest = std::min(widest, screen->availableGeometry().width() - 2 * kTipScreenMargin);
    return std::max(widest, fm.averageCharWidth() * 8);
}

QStringList paragraphLines(const QString& paragraph, const QFont& font, int width)
{
    QTextLayout layout(paragraph, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        QString text = paragraph.mid(line.textStart(), line.textLength());
        // The blank a line breaks at belongs to no line.
        while (!text.isEmpty() && text.back().isSpace())
            text.chop(1);
        lines << text;
    }
    layout.endLayout();
    return lines;
}

} // namespace

QString ToolTipText::wrapped(const QString& text, const QWidget* near)
{
    if (text.isEmpty() || Qt::mightBeRichText(text))
        return text;
    const QFont font = QToolTip::font();
    const QFontMetrics fm(font);
    const int width = tipLineWidth(fm, near);
    QStringList lines;
    bool changed = false;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        if (fm.horizontalAdvance(paragraph) <= width) {
            lines << paragraph;
            continue;
        }
        changed = true;
        lines << paragraphLines(paragraph, font, width);
    }
    return changed ? lines.join(QLatin1Char('\n')) : text;
}

void ToolTipText::show(const QPoint& globalPos, const QString& text, QWidget* widget)
{
    QToolTip::showText(globalPos, wrapped(text, widget), widget, QRect(), widget ? widget->toolTipDuration() : -1);
}

void ToolTipText::install(QApplication& app)
{
    if (app.findChild<ToolTipText*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app.installEventFilter(new ToolTipText(&app));
}

bool ToolTipText::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ToolTip || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    const auto* help = static_cast<QHelpEvent*>(event);
    QString text = widget->toolTip();
    QRect area;
    if (text.isEmpty()) {
        // A list's row: its tooltip is the row's, asked for on the list's viewport.
        const auto* view = qobject_cast<const QAbstractItemView*>(widget->parentWidget());
        if (!view || view->viewport() != widget)
            return false;
        const QModelIndex index = view->indexAt(help->pos());
        if (!index.isValid())
            return false;
        text = index.data(Qt::ToolTipRole).toString();
        area = view->visualRect(index);
    }
    const QString shown = wrapped(text, widget);
    // A text that fits is left to Qt and to the widget's own handling, as before.
    if (shown == text)
        return false;
    QToolTip::showText(help->globalPos(), shown, widget, area, widget->toolTipDuration());
    return true;
}
