/*
 * Draws one side-navigation entry as a custom button. Each tile gets a rounded background when
 * highlighted, hovered or focused, then an icon (or a dot for child entries), the word-wrapped
 * title and, for groups, a chevron. Highlight and open state are set from outside and repaint only
 * on change. sizeHint measures the title with the same insets paintEvent uses.
 */
#include "layout/nav_tile.h"

#include "ui/app_theme.h"
#include "ui/nav_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kIconSize = 18;
constexpr int kSidePadding = 12;
constexpr int kChildIndent = 34;

} // namespace

NavTile::NavTile(Kind kind, const QString& title, const QIcon& icon, QWidget* parent)
    : QAbstractButton(parent)
    , m_kind(kind)
    , m_icon(icon)
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Multi-line titles are read as one line by assistive tools.
    setAccessibleName(QString(title).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    QFont f = font();
    f.setPointSizeF(9.5);
    if (m_kind == Kind::Group)
        f.setWeight(QFont::DemiBold);
    setFont(f);
}

void NavTile::setHighlighted(bool on)
{
    // Repaints only on a real change, since the navigation's refresh sets this on every tile each
    // time.
    if (m_highlighted != on) {
        m_highlighted = on;
        update();
    }
}

void NavTile::setOpen(bool open)
{
    if (m_open != open) {
        m_open = open;
        update();
    }
}

QSize NavTile::sizeHint() const
{
    // Long titles wrap inside the fixed-width column: measure them at the width they get there.
    constexpr int kColumnWidth = 200;
    // Mirrors paintEvent's insets: 8 for the background margin plus, for a child, its 34-pixel
    // indent, otherwise the padding, icon and gap. Example: a main tile's text gets 200 − 48 − 16
    // = 136 pixels, a group's 200 − 48 − 34 = 118, a child's 200 − 42 − 16 = 142.
    const int left = 8 + (m_kind == Kind::Child ? kChildIndent : kSidePadding + kIconSize + 10);
    const int right = 8 + 8 + (m_kind == Kind::Group ? 18 : 0);
    const QRect textRect
        = fontMetrics().boundingRect(QRect(0, 0, kColumnWidth - left - right, 1000), Qt::TextWordWrap, text());
    const int base = m_kind == Kind::Child ? 32 : 38;
    // Height is at least 38 (32 for children), or the wrapped text height plus 14 when that is
    // taller.
    return { kColumnWidth, std::max(base, textRect.height() + 14) };
}

void NavTile::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void NavTile::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void NavTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 8-pixel side and 2-pixel vertical inset leaves visible gaps between neighbouring tiles'
    // backgrounds.
    const QRectF bg = QRectF(rect()).adjusted(8, 2, -8, -2);
    if (m_highlighted || m_hovered || hasFocus()) {
        QPainterPath path;
        path.addRoundedRect(bg, 8, 8);
        p.fillPath(path, m_highlighted ? AppTheme::accent() : AppTheme::navHover());
    }

    const QColor fg = m_highlighted ? AppTheme::accentText() : AppTheme::navText();
    int x = static_cast<int>(bg.left()) + kSidePadding;
    if (m_kind == Kind::Child) {
        x = static_cast<int>(bg.left()) + kChildIndent;
        p.setPen(Qt::NoPen);
        p.setBrush(m_highlighted ? AppTheme::accentText() : AppTheme::navMutedText());
        // The dot is centred 10 pixels left of where a child's text starts.
        p.drawEllipse(QPointF(x - 10, height() / 2.0), 2.5, 2.5);
    } else {
        const QRect iconRect(x, (height() - kIconSize) / 2, kIconSize, kIconSize);
        m_icon.paint(&p, iconRect, Qt::AlignCenter, m_highlighted ? QIcon::Selected : QIcon::Normal);
        x += kIconSize + 10;
    }

    int right = static_cast<int>(bg.right()) - 8;
    if (m_kind == Kind::Group) {
        const QIcon chevron = NavIcons::icon(m_open ? QStringLiteral("chevronUp") : QStringLiteral("chevronDown"),
                                             AppTheme::navMutedText());
        const QRect chevronRect(right - 14, (height() - 14) / 2, 14, 14);
        chevron.paint(&p, chevronRect);
        // Reserves the chevron's 14 pixels plus a 4-pixel gap before the text.
        right -= 18;
    }

    p.setPen(fg);
    p.setFont(font());
    p.drawText(QRect(x, 0, right - x, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, text());
}
