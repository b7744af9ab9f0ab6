#include "ui/common/snack_bar.h"
#include "ui/app_theme.h"
#include "ui/common/snack_placement.h"

#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QTimer>

namespace {

constexpr int kBarMargin = 16;

} // namespace

SnackBar::SnackBar(QWidget* page)
    : QLabel(page)
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("snackBar"));
    setWordWrap(true);
    setMargin(12);
    // Shown for seconds over a page the user goes on using: a click meant for what lies under it must get there.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &SnackBar::dismiss);
    page->installEventFilter(this);
}

SnackBar* SnackBar::shown(QWidget* page)
{
    if (!page)
        return nullptr;
    auto* bar = page->findChild<SnackBar*>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly);
    return bar && !bar->isHidden() ? bar : nullptr;
}

SnackBar* SnackBar::show(QWidget* page, const QString& text, Kind kind, int durationMs)
{
    auto* bar = page->findChild<SnackBar*>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly);
    if (!bar)
        bar = new SnackBar(page);
    AppTheme::setRole(bar,
                      kind == Kind::Error         ? AppTheme::Role::errorSnack
                          : kind == Kind::Success ? AppTheme::Role::successSnack
                                                  : AppTheme::Role::snack);
    bar->setProperty("kind", int(kind));
    bar->setText(text);
    bar->place();
    bar->QWidget::show();
    bar->raise();
    bar->m_timer->start(durationMs);
    return bar;
}

void SnackBar::place()
{
    QWidget* page = parentWidget();
    const int width = std::max(120, std::min(page->width() - 2 * kBarMargin, 560));
    setFixedWidth(width);
    adjustSize();
    if (dialog()) {
        // A dialog has little room that covers nothing, and what it shows is all the user reads: the message gets
        // a band below the dialog's own content.
        setBand(height() + kBarMargin);
        move((page->width() - width) / 2, page->height() - height() - kBarMargin / 2);
        return;
    }
    move(SnackPlacement::place(this, size(), kBarMargin).topLeft());
}

QDialog* SnackBar::dialog() const
{
    auto* d = qobject_cast<QDialog*>(parentWidget());
    return d && d->isWindow() && d->layout() ? d : nullptr;
}

void SnackBar::setBand(int height)
{
    QDialog* d = dialog();
    if (!d || height == m_band)
        return;
    QLayout* layout = d->layout();
    QMargins margins = layout->contentsMargins();
    if (m_band == 0) {
        m_baseMargin = margins.bottom();
        m_baseMaxHeight = d->maximumHeight();
    }
    const int delta = height - m_band;
    m_band = height;
    const int grown = d->height() + delta;
    // A dialog of a fixed height grows and shrinks back all the same, and is as fixed afterwards as before.
    if (m_baseMaxHeight < QWIDGETSIZE_MAX)
        d->setMaximumHeight(m_baseMaxHeight + height);
    margins.setBottom(m_baseMargin + height);
    layout->setContentsMargins(margins);
    // Now, not on the next pass: the least height the layout asks of the dialog follows the band at once.
    layout->activate();
    d->resize(d->width(), grown);
}

void SnackBar::dismiss()
{
    hide();
    setBand(0);
}
bool SnackBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && !isHidden())
        place();
    return QLabel::eventFilter(watched, event);
}
