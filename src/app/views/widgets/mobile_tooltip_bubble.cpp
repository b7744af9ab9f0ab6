/*
 * Paints a hint bubble: a rounded box under an upward arrow, outlined and lettered in one colour
 * picked by whether the customer was found, over a faint shadow offset down and right. The widget
 * sizes itself from its text once in the constructor, and it lets mouse events pass through to
 * whatever lies beneath it.
 */
#include "views/widgets/mobile_tooltip_bubble.h"

#include <QPainter>
#include <QPainterPath>

namespace {
// Arrow width and height, the arrow's left edge measured from the box's left, and the room kept at
// the right and bottom for the shadow, all in pixels.
constexpr int kArrowW = 14;
constexpr int kArrowH = 8;
constexpr int kArrowLeft = 22;
constexpr int kShadow = 3;
} // namespace

MobileTooltipBubble::MobileTooltipBubble(const QString& text, bool found, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_found(found)
    , m_color(found ? QColor(0x2e, 0x7d, 0x32) : QColor(0xc6, 0x28, 0x28))
{
    setObjectName(QStringLiteral("mobileHintBubble"));
    // Clicks reach the widget under the bubble, so it never blocks the input it points at.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(QFont::Medium);
    setFont(f);
    // Sized once here, because the text is set only in the constructor.
    resize(sizeHint());
}

QSize MobileTooltipBubble::sizeHint() const
{
    const QFontMetrics fm(font());
    // Text plus 10 px padding on each side, never narrower than 90: a 50 px text gives 70, so the
    // width becomes 90.
    const int w = std::max(90, fm.horizontalAdvance(m_text) + 20);
    // Height is the arrow, one text line, 12 px of padding and the shadow: with a line height of
    // 17 that is 8 + 17 + 12 + 3 = 40.
    return { w + kShadow, kArrowH + fm.height() + 12 + kShadow };
}

void MobileTooltipBubble::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The box starts below the arrow. The half-pixel offsets put the 1 px border on pixel centres
    // so it stays sharp under antialiasing.
    const QRectF box(0.5, kArrowH + 0.5, width() - kShadow - 1, height() - kArrowH - kShadow - 1);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    // The shadow is drawn first, 2 px right and down, inside the kShadow margin the box leaves
    // free.
    p.drawRoundedRect(box.translated(2, 2), 6, 6);
    p.setBrush(Qt::white);
    p.setPen(QPen(m_color, 1));
    p.drawRoundedRect(box, 6, 6);
    QPainterPath arrow;
    arrow.moveTo(kArrowLeft + kArrowW / 2.0, 0.5);
    arrow.lineTo(kArrowLeft + kArrowW, kArrowH + 1);
    arrow.lineTo(kArrowLeft, kArrowH + 1);
    arrow.closeSubpath();
    // The arrow is filled without a stroke and reaches one pixel past kArrowH, so it covers the
    // box's top border at its base. Only its two slanted sides are then stroked, which leaves the
    // opening toward the box seamless.
    p.fillPath(arrow, Qt::white);
    p.drawLine(QPointF(kArrowLeft, kArrowH + 0.5), QPointF(kArrowLeft + kArrowW / 2.0, 0.5));
    p.drawLine(QPointF(kArrowLeft + kArrowW / 2.0, 0.5), QPointF(kArrowLeft + kArrowW, kArrowH + 0.5));
    p.setPen(m_color);
    p.drawText(box, Qt::AlignCenter, m_text);
}
