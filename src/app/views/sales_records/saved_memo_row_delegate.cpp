/*
 * Paints each saved memo row as a rounded card with up to four text lines and a trash button,
 * sizes the rows, and turns left-button releases into tap or delete signals. Drawing, sizing,
 * clicks and tooltips all place the card and button through cardRect and deleteButtonRect, so the
 * button that is drawn is the one that is hit. Rows whose FooterRole is set get no card, a fixed
 * height and no clicks. Line heights are measured once per font and kept in mutable members.
 */
#include "views/sales_records/saved_memo_row_delegate.h"

#include "sales_records/saved_memo_list_model.h"
#include "ui/nav_icons.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace {

// The card's looks, as the rest of the memo lists draw theirs.
constexpr int kGap = 1; // half the 2 px between two rows
// Used above and below the text in sizeHint, hence its doubling there.
constexpr int kPadLeft = 10;
constexpr int kPadTop = 6;
constexpr int kLineGap = 1;
// Side of the square delete button; it is also the least height of a card's text block.
constexpr int kButton = 28;
constexpr int kIcon = 20;
const QColor kCard(QStringLiteral("#ffffff"));
const QColor kCardBorder(QStringLiteral("#e1e4e8"));
const QColor kSelected(QStringLiteral("#e3f2fd"));
const QColor kSelectedBorder(QStringLiteral("#90caf9"));
const QColor kDateText(QStringLiteral("#57606a"));
const QColor kText(QStringLiteral("#24292f"));

// Takes the font by value, so the option's font stays as it was.
QFont sized(QFont font, int pixels, bool bold = false)
{
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

struct Lines
{
    QString title;
    QString date;
    QString name;
    QString mobile;
    bool selected = false;
};

// Blank name or mobile leaves its line empty, and paint then skips that line.
Lines linesOf(const QModelIndex& index)
{
    Lines l;
    l.title = index.data(Qt::DisplayRole).toString();
    l.date = index.data(SavedMemoListModel::DateRole).toString();
    const QString name = index.data(SavedMemoListModel::CustomerNameRole).toString();
    const QString mobile = index.data(SavedMemoListModel::CustomerMobileRole).toString();
    if (!name.isEmpty())
        l.name = QStringLiteral("Name: ") + name;
    if (!mobile.isEmpty())
        l.mobile = QStringLiteral("Mobile: ") + mobile;
    l.selected = index.data(SavedMemoListModel::SelectedRole).toBool();
    return l;
}

bool isFooter(const QModelIndex& index)
{
    return index.data(SavedMemoListModel::FooterRole).toBool();
}

// Each row gives up kGap at its top and bottom, so two neighbouring cards stand 2 px apart.
QRect cardRect(const QRect& rowRect)
{
    return rowRect.adjusted(0, kGap, 0, -kGap);
}

} // namespace

SavedMemoRowDelegate::SavedMemoRowDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
    , m_trash(NavIcons::icon(QStringLiteral("trash"), QColor("#c62828")))
{
}

QRect SavedMemoRowDelegate::deleteButtonRect(const QRect& rowRect)
{
    const QRect card = cardRect(rowRect);
    // For QRect(0, 0, 300, 60) the card spans y 1 to 58, so the button is at x 299 - 28 - 2 = 269
    // and y 29 - 14 = 15, 28 px square.
    return QRect(card.right() - kButton - 2, card.center().y() - kButton / 2, kButton, kButton);
}

void SavedMemoRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (isFooter(index))
        return; // the row holds the "Load More" button
    const Lines l = linesOf(index);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px antialiased border on pixel centres inside the card.
    const QRectF card = QRectF(cardRect(option.rect)).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(card, 6, 6);
    painter->fillPath(path, l.selected ? kSelected : kCard);
    painter->setPen(QPen(l.selected ? kSelectedBorder : kCardBorder, 1));
    painter->drawPath(path);

    const QRect button = deleteButtonRect(option.rect);
    // Text stops 4 px short of the button; widths are clamped at 0 so a very narrow row elides to
    // nothing.
    const int textRight = button.left() - 4;
    int y = option.rect.top() + kGap + kPadTop;
    const int x = option.rect.left() + kPadLeft;
    const auto line = [&](const QString& text, const QFont& font, const QColor& colour) {
        const QFontMetrics fm(font);
        painter->setFont(font);
        painter->setPen(colour);
        painter->drawText(QRect(x, y, qMax(0, textRight - x), fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          fm.elidedText(text, Qt::ElideRight, qMax(0, textRight - x)));
        y += fm.height() + kLineGap;
    };
    // The title is bold only while selected, but sizeHint always measures it bold, so selecting a
    // row never changes its height.
    line(l.title, sized(option.font, 14, l.selected), kText);
    line(l.date, sized(option.font, 12), kDateText);
    if (!l.name.isEmpty())
        line(l.name, sized(option.font, 12), kText);
    if (!l.mobile.isEmpty())
        line(l.mobile, sized(option.font, 12), kText);

    const QRect icon(button.center().x() - kIcon / 2 + 1, button.center().y() - kIcon / 2 + 1, kIcon, kIcon);
    m_trash.paint(painter, icon);
    painter->restore();
}

QSize SavedMemoRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (isFooter(index))
        return QSize(0, 36 + 2 * kGap + 4);
    // The list asks every row's size whenever rows come in (a thousand after a few "Load More"), so the line
    // heights are measured once for the list's font, and a row's texts are only looked at for being blank.
    if (option.font != m_metricsFont || m_bigLine < 0) {
        m_metricsFont = option.font;
        m_bigLine = QFontMetrics(sized(option.font, 14, true)).height();
        m_smallLine = QFontMetrics(sized(option.font, 12)).height();
    }
    const int small = m_smallLine;
    int height = m_bigLine + kLineGap + small;
    if (!index.data(SavedMemoListModel::CustomerNameRole).toString().isEmpty())
        height += kLineGap + small;
    if (!index.data(SavedMemoListModel::CustomerMobileRole).toString().isEmpty())
        height += kLineGap + small;
    // With lines of 17 and 14 px and both name and mobile, 17 + 1 + 14 + 1 + 14 + 1 + 14 = 62,
    // plus 12 padding and 2 gap, is 76.
    return QSize(0, qMax(height, kButton) + 2 * kPadTop + 2 * kGap);
}

bool SavedMemoRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                       const QModelIndex& index)
{
    if (isFooter(index))
        return false;
    // Left presses are consumed so the view does not select the row itself; only the release acts.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
        return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->position().toPoint();
    // A tap is a left click released inside the card.
    if (mouse->button() != Qt::LeftButton || !cardRect(option.rect).contains(at))
        return false;
    // The button lies inside the card, so it is tested first; every other point of the card is a
    // tap.
    if (deleteButtonRect(option.rect).contains(at))
        emit deleteRequested(index.row());
    else
        emit tapped(index.row());
    return true;
}

bool SavedMemoRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                     const QModelIndex& index)
{
    // The tooltip shows only over the delete button of a memo row; anything else goes to the base
    // class.
    if (event->type() == QEvent::ToolTip && !isFooter(index) && deleteButtonRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), QStringLiteral("Delete"), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
