#include "ui/common/snack_bar.h"
#include "ui/common/snack_placement.h"

#include <QEvent>
#include <QTimer>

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
    connect(m_timer, &QTimer::timeout, this, &QWidget::hide);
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
    const char* background = kind == Kind::Error ? "#c62828" : kind == Kind::Success ? "#2e7d32" : "#323232";
    bar->setStyleSheet(QStringLiteral("QLabel#snackBar { background: %1; color: white; border-radius: 4px; }")
                           .arg(QLatin1String(background)));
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
    const int width = std::max(120, std::min(page->width() - 32, 560));
    setFixedWidth(width);
    adjustSize();
    move(SnackPlacement::place(this, size(), 16).topLeft());
}

bool SnackBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QLabel::eventFilter(watched, event);
}
