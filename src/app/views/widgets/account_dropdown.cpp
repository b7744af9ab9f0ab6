/*
 * Draws an account combo box in which each entry shows a sign and a name, and the signed-in entry
 * also gets a green pill badge. One free function paints an entry into a given rectangle. The item
 * delegate calls it for every row of the open list, and paintEvent calls it for the closed box's
 * edit field, so both look alike. addAccount stores the signed-in flag under a custom item role,
 * and both painters read that flag back to choose colours, boldness and the badge.
 */
#include "views/widgets/account_dropdown.h"

#include "ui/nav_icons.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStylePainter>
#include <QStyledItemDelegate>

const QString AccountDropdown::kBadge = QStringLiteral("Currently Logged in");

namespace {

const QColor kAccountSignedInGreen(0x2e, 0x7d, 0x32);
const QColor kAccountShopGrey(0x5f, 0x6b, 0x70);
constexpr int kAccountIconSize = 18;
constexpr int kAccountGap = 8;
// The row height is also the closed box's minimum height, so the badge has room in both places.
constexpr int kAccountRowHeight = 36;

/// Draws one entry into `rect`: the sign, the name (bold green for the signed-in account) cut with an ellipsis to
/// the room the badge leaves, and the badge at the right.
void drawAccountEntry(QPainter& p, const QRect& rect, const QFont& baseFont, const QColor& text, const QString& name,
                      bool signedIn)
{
    p.save();
    const QIcon icon = NavIcons::icon(signedIn ? QStringLiteral("check") : QStringLiteral("building"),
                                      signedIn ? kAccountSignedInGreen : kAccountShopGrey);
    // The icon sits at the left edge and is centred vertically on the rectangle.
    const QRect iconRect(rect.left(), rect.center().y() - kAccountIconSize / 2, kAccountIconSize, kAccountIconSize);
    icon.paint(&p, iconRect);
    // `right` is the furthest x the name may reach. For the signed-in entry it moves left past the
    // badge and the gap.
    int right = rect.right();
    if (signedIn) {
        QFont badgeFont = baseFont;
        // pointSizeF() is not positive for a font set in pixels, so 8 points is used then; a 10 pt
        // font gives a 8.5 pt badge.
        badgeFont.setPointSizeF(baseFont.pointSizeF() > 0 ? baseFont.pointSizeF() * 0.85 : 8);
        badgeFont.setBold(true);
        const QFontMetrics bm(badgeFont);
        // Adds 14 px of horizontal padding around the badge text and 6 px of vertical padding.
        const int badgeWidth = bm.horizontalAdvance(AccountDropdown::kBadge) + 14;
        const int badgeHeight = bm.height() + 6;
        // The +1 offsets QRect::right() being left + width - 1. With right 199 and width 100, the
        // badge spans 100..199, flush with the entry's right edge.
        const QRect badge(right - badgeWidth + 1, rect.center().y() - badgeHeight / 2, badgeWidth, badgeHeight);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kAccountSignedInGreen);
        // A radius of half the height gives fully round ends.
        p.drawRoundedRect(badge, badgeHeight / 2.0, badgeHeight / 2.0);
        p.setFont(badgeFont);
        p.setPen(Qt::white);
        p.drawText(badge, Qt::AlignCenter, AccountDropdown::kBadge);
        right = badge.left() - kAccountGap;
    }
    QFont nameFont = baseFont;
    nameFont.setBold(signedIn);
    p.setFont(nameFont);
    p.setPen(signedIn ? kAccountSignedInGreen : text);
    // qMax keeps the width from going negative when the badge takes all the room after the icon.
    const QRect nameRect(iconRect.right() + kAccountGap, rect.top(), qMax(0, right - iconRect.right() - kAccountGap),
                         rect.height());
    p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(nameFont).elidedText(name, Qt::ElideRight, nameRect.width()));
    // Restoring undoes the font, pen, brush and antialiasing changes, so the caller's painter is
    // left as it was.
    p.restore();
}

class AccountEntryDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The style is given a copy with no text and no icon, so it paints only the background,
        // selection and hover state. The entry is then drawn over that.
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        background.icon = QIcon();
        // Without a widget on the option, the application style paints the background.
        QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, p, option.widget);
        // Insets the entry 8 px on each side of the row.
        drawAccountEntry(*p, option.rect.adjusted(8, 0, -8, 0), option.font, option.palette.color(QPalette::Text),
                         index.data(Qt::DisplayRole).toString(), index.data(AccountDropdown::SignedInRole).toBool());
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // Rows are at least 36 px high, taller only if the style asks for more.
        s.setHeight(qMax(s.height(), kAccountRowHeight));
        return s;
    }
};

} // namespace

AccountDropdown::AccountDropdown(QWidget* parent)
    : QComboBox(parent)
{
    // The delegate is parented to the combo box and is destroyed with it.
    setItemDelegate(new AccountEntryDelegate(this));
    // Its width follows the page, never its longest name.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Twelve characters set the minimum width the box asks for.
    setMinimumContentsLength(12);
    setMinimumHeight(kAccountRowHeight);
}

void AccountDropdown::addAccount(const QString& name, const QString& accountId, bool signedIn)
{
    // addItem stores the account id under Qt::UserRole. SignedInRole is Qt::UserRole + 1, so the
    // two do not collide.
    addItem(name, accountId);
    const int index = count() - 1;
    setItemData(index, signedIn, SignedInRole);
    // The full name goes into the tooltip because the painted name may be cut with an ellipsis.
    setItemData(index, name, Qt::ToolTipRole);
}

bool AccountDropdown::isSignedIn(int index) const
{
    // An index with no data gives an invalid QVariant, which reads as false.
    return itemData(index, SignedInRole).toBool();
}

void AccountDropdown::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Clearing the text and icon leaves only the frame and arrow to the style. The entry is
    // painted into the edit field afterwards.
    option.currentText.clear();
    option.currentIcon = QIcon();
    p.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // With nothing chosen, the placeholder text is drawn in the palette's placeholder colour
    // instead of an entry.
    if (currentIndex() < 0) {
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(field.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, placeholderText());
        return;
    }
    drawAccountEntry(p, field.adjusted(4, 0, -4, 0), font(), palette().color(QPalette::ButtonText), currentText(),
                     isSignedIn(currentIndex()));
}
