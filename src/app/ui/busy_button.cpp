/*
 * A push button that, while busy, trades its icon and text for a turning ring and its busy text,
 * then gets both back. setBusy saves the icon and places the ring, and resizeEvent places it again
 * whenever the button changes size.
 */
#include "ui/busy_button.h"

#include "ui/common/busy_indicator.h"

namespace {

constexpr int kRingSize = 18;

} // namespace

BusyButton::BusyButton(const QString& text, const QString& busyText, QWidget* parent)
    : QPushButton(text, parent)
    , m_text(text)
    , m_busyText(busyText)
    , m_ring(new BusyIndicator(this))
{
    m_ring->setObjectName(QStringLiteral("busyButtonRing"));
    m_ring->setFixedSize(kRingSize, kRingSize);
    m_ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_ring->hide();
}

void BusyButton::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    setEnabled(!busy);
    // The ring takes the icon's place while busy.
    if (busy) {
        m_icon = icon();
        setIcon(QIcon());
    } else {
        setIcon(m_icon);
    }
    // The leading blanks leave room at the start of the text, where placeRing puts the ring.
    setText(busy ? QStringLiteral("      ") + m_busyText : m_text);
    m_ring->setVisible(busy);
    placeRing();
}

QSize BusyButton::sizeHint() const
{
    // Wide enough for either text, so the row does not jump when the text changes.
    const QFontMetrics fm(font());
    QSize hint = QPushButton::sizeHint();
    const int busyWidth = fm.horizontalAdvance(m_busyText) + kRingSize + 40 + iconSize().width();
    hint.setWidth(qMax(hint.width(), busyWidth));
    return hint;
}

void BusyButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    placeRing();
}

void BusyButton::placeRing()
{
    const QFontMetrics fm(font());
    const int textWidth = fm.horizontalAdvance(text()) + (icon().isNull() ? 0 : iconSize().width() + 4);
    // Starts the ring where the centred text starts, but no nearer the left edge than 4 pixels: a
    // 100-wide button with 60-wide text puts it at 20.
    const int left = qMax(4, (width() - textWidth) / 2);
    m_ring->move(left, (height() - kRingSize) / 2);
}
