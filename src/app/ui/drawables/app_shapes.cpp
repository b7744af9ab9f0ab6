/*
 * Paints the accent-coloured bands of the sign-in screens and lays a centred heading, and
 * optionally a second line, over them. The band kind chosen at construction fixes the widget's
 * height (200 for the top band, 100 for the bottom), the bottom margin of its text and which
 * shapes paintEvent fills; roundedBand builds every painted outline, rounding either the two lower
 * or the two upper corners.
 */
#include "ui/drawables/app_shapes.h"
#include "ui/app_theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// Outlines r with two corners rounded by quadratic curves whose control point is the corner
// itself; lowerCorners rounds the bottom two, otherwise the top two. With r 200 high and radius
// 40, the right edge runs down to y 160 and then curves into (right - 40, 200).
QPainterPath roundedBand(const QRectF& r, qreal radius, bool lowerCorners)
{
    QPainterPath path;
    if (lowerCorners) {
        path.moveTo(r.topLeft());
        path.lineTo(r.topRight());
        path.lineTo(r.right(), r.bottom() - radius);
        path.quadTo(r.bottomRight(), QPointF(r.right() - radius, r.bottom()));
        path.lineTo(r.left() + radius, r.bottom());
        path.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - radius));
    } else {
        path.moveTo(r.bottomLeft());
        path.lineTo(r.left(), r.top() + radius);
        path.quadTo(r.topLeft(), QPointF(r.left() + radius, r.top()));
        path.lineTo(r.right() - radius, r.top());
        path.quadTo(r.topRight(), QPointF(r.right(), r.top() + radius));
        path.lineTo(r.bottomRight());
    }
    path.closeSubpath();
    return path;
}

} // namespace

AppShapes::AppShapes(Band band, const QString& heading, QWidget* parent)
    : AppShapes(band, heading, QString(), parent)
{
}

AppShapes::AppShapes(Band band, const QString& heading, const QString& subheading, QWidget* parent)
    : QWidget(parent)
    , m_band(band)
{
    // Fixed to the same height paintEvent fills, so the painted band and the widget's size never
    // differ.
    setFixedHeight(band == Band::Top ? 200 : 100);
    AppTheme::setRole(this, AppTheme::Role::band);
    auto* layout = new QVBoxLayout(this);
    // The heading stays on the solid band (190 high), clear of its rounded lower corners.
    layout->setContentsMargins(24, 12, 24, band == Band::Top ? 22 : 8);
    layout->setSpacing(6);
    // The stretches above and below the labels centre them vertically in the band.
    layout->addStretch(1);
    auto* label = new QLabel(heading, this);
    label->setObjectName(band == Band::Top ? QStringLiteral("topWaveHeading") : QStringLiteral("bottomWaveLine"));
    label->setAlignment(Qt::AlignCenter);
    // Plain text, so a heading taken from data shows any markup literally instead of being
    // interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label);
    if (!subheading.isEmpty()) {
        auto* second = new QLabel(subheading, this);
        second->setObjectName(QStringLiteral("topWaveSubheading"));
        second->setAlignment(Qt::AlignCenter);
        second->setTextFormat(Qt::PlainText);
        second->setWordWrap(true);
        layout->addWidget(second);
    }
    layout->addStretch(1);
}

QSize AppShapes::sizeHint() const
{
    return { 420, m_band == Band::Top ? 200 : 100 };
}

void AppShapes::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (m_band == Band::Top) {
        // topWavTrans behind, topWaveBg in front
        p.setBrush(lightTint());
        // The 200-high light band shows as a rim at least 10 px deep under the 190-high accent
        // band, widening at the corners where the accent's radius (70) is larger than the light
        // band's (40).
        p.drawPath(roundedBand(QRectF(0, 0, width(), 200), 40, true));
        p.setBrush(accent());
        p.drawPath(roundedBand(QRectF(0, 0, width(), 190), 70, true));
    } else {
        p.setBrush(accent());
        // The bottom band rounds its upper corners and keeps its lower edge straight along the
        // widget's foot.
        p.drawPath(roundedBand(QRectF(0, 0, width(), 100), 50, false));
    }
}
