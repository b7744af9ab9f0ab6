/*
 * Shows a transient dark label over the bottom of a host's top-level window, one per window. show
 * finds the current label by object name and discards it, then creates, places and raises a new
 * one that deletes itself after durationMs. Each label watches its window and re-places itself on
 * resize.
 */
#include "ui/snack_message.h"
#include "ui/common/snack_placement.h"

#include <QEvent>
#include <QTimer>

namespace {

constexpr int kMargin = 16;

} // namespace

SnackMessage::SnackMessage(QWidget* window)
    : QLabel(window)
{
    setObjectName(QStringLiteral("snackBar"));
    setWordWrap(true);
    setStyleSheet(QStringLiteral("QLabel#snackBar { background: #323232; color: white; padding: 12px 16px;"
                                 " border-radius: 4px; }"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    window->installEventFilter(this);
}

SnackMessage* SnackMessage::current(QWidget* host)
{
    if (!host)
        return nullptr;
    return host->window()->findChild<SnackMessage*>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly);
}

SnackMessage* SnackMessage::show(QWidget* host, const QString& text, int durationMs)
{
    if (!host)
        return nullptr;
    if (SnackMessage* old = current(host)) {
        // The name is cleared so current() no longer finds the old label before deleteLater
        // removes it.
        old->setObjectName(QString());
        old->hide();
        old->deleteLater();
    }
    auto* bar = new SnackMessage(host->window());
    bar->setText(text);
    bar->place();
    bar->QLabel::show();
    bar->raise();
    QTimer::singleShot(durationMs, bar, [bar] { bar->deleteLater(); });
    return bar;
}

void SnackMessage::place()
{
    QWidget* window = parentWidget();
    // The window width minus both margins, capped at 560 and floored at 120: a 400-wide window
    // gives 368, a 100-wide one gives 120.
    const int width = qMin(window->width() - 2 * kMargin, 560);
    setFixedWidth(qMax(width, 120));
    adjustSize();
    move(SnackPlacement::place(this, size(), kMargin).topLeft());
}

bool SnackMessage::eventFilter(QObject* watched, QEvent* event)
{
    // Only the parent window's resizes move the label; every event still passes on unfiltered.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QLabel::eventFilter(watched, event);
}
