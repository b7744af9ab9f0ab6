/*
 * Draws a 36-pixel ring with a 100-degree arc that turns only while the widget is shown: the timer
 * starts on show and stops on hide.
 */
#include "ui/common/busy_indicator.h"

#include "ui/app_theme.h"

#include <QPainter>
#include <QTimer>

BusyIndicator::BusyIndicator(QWidget* parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("busyIndicator"));
    setFixedSize(sizeHint());
    m_timer->setInterval(16);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Six degrees every 16 ms is one full turn in 60 ticks, about a second.
        m_angle = (m_angle + 6) % 360;
        update();
    });
}

void BusyIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer->start();
}

void BusyIndicator::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}

void BusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
    QPen track(AppTheme::cardBorder(), 3.5);
    p.setPen(track);
    p.drawEllipse(r);
    QPen arc(AppTheme::accent(), 3.5);
    arc.setCapStyle(Qt::RoundCap);
    p.setPen(arc);
    // Qt takes angles in sixteenths of a degree; the negated angle makes the arc turn clockwise.
    p.drawArc(r, -m_angle * 16, 100 * 16);
}
