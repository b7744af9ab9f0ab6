/*
 * Builds the read-only preview of a saved memo as a column of blocks: a title bar with a Print
 * button above a scroll area, then the shop and memo header, the item table, the condition text
 * and the money summary, any of which framed() can wrap in a card. scrollingColumn installs the
 * outer layout on the preview widget and returns the inner column layout that the caller fills
 * with the other blocks in order. itemTable works out the Qty, U.P and T.P widths once from all
 * items and hands the same widths to the heading and to every row, so the three numeric columns
 * line up. Look comes from theme roles and object names, not from styling set here.
 */
#include "views/widgets/memo_preview_blocks.h"

#include "shared/amounts.h"
#include "ui/app_theme.h"
#include "ui/common/wrap_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QLabel* previewLabel(const QString& text, const char* role, const QString& name = {})
{
    auto* l = new QLabel(text);
    AppTheme::setRole(l, role);
    // The object name is set only when one is given; unnamed labels keep Qt's empty default.
    if (!name.isEmpty())
        l->setObjectName(name);
    return l;
}

/// A text the shop or its items gave, of any length: it wraps (inside a word too long for a line as well) and never
/// makes the preview wider than the pane; with `maxLines`, the last line ends in an ellipsis and the whole text is
/// the tooltip.
WrapLabel* previewText(const QString& text, int maxLines, const char* role, const QString& name)
{
    auto* l = new WrapLabel(text, maxLines);
    AppTheme::setRole(l, role);
    l->setObjectName(name);
    return l;
}

} // namespace

QWidget* MemoPreviewBlocks::framed(QWidget* content)
{
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("previewBlock"));
    AppTheme::setRole(box, AppTheme::Role::card);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(8, 8, 8, 8);
    l->addWidget(content);
    return box;
}

QVBoxLayout* MemoPreviewBlocks::scrollingColumn(QWidget* preview, const std::function<void()>& onPrint)
{
    // The layout is installed on the preview widget, so that widget must not already have a layout
    // of its own.
    auto* v = new QVBoxLayout(preview);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    v->addWidget(titleBar(onPrint));
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("previewScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Unlike the memo list, the preview may scroll sideways when the fixed numeric columns and
    // heading need more width than the pane has.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* column = new QWidget;
    auto* cv = new QVBoxLayout(column);
    cv->setContentsMargins(0, 0, 4, 0);
    cv->setSpacing(6);
    scroll->setWidget(column);
    v->addWidget(scroll, 1);
    return cv;
}

QWidget* MemoPreviewBlocks::titleBar(const std::function<void()>& onPrint)
{
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("previewTitleBar"));
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(
        previewLabel(QStringLiteral("Memo Preview"), AppTheme::Role::sectionTitle, QStringLiteral("previewTitle")), 1);
    auto* print = new QPushButton(QStringLiteral("Print"));
    print->setObjectName(QStringLiteral("previewPrintButton"));
    print->setFixedHeight(28);
    AppTheme::setRole(print, AppTheme::Role::compactButton);
    // The callback is copied into the handler and an empty one is skipped, so a page without a
    // print action still shows a button that does nothing.
    QObject::connect(print, &QPushButton::clicked, print, [onPrint] {
        if (onPrint)
            onPrint();
    });
    h->addWidget(print);
    return bar;
}

QWidget* MemoPreviewBlocks::headerBlock(const SavedMemo& memo, const DateText& dateText)
{
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    // Shop info made only of whitespace is left out, together with the spacing after it; otherwise
    // its own line breaks are kept and each line is centred.
    if (!memo.shopInfo.trimmed().isEmpty()) {
        auto* info = previewText(memo.shopInfo, 0, AppTheme::Role::memoText, QStringLiteral("previewShopInfo"));
        info->setKeepsLineBreaks(true);
        info->setAlignment(Qt::AlignCenter);
        v->addWidget(info);
        v->addSpacing(4);
    }
    auto* number = previewLabel(QStringLiteral("Cash Memo ID: ") + memo.shownMemoNumber(), nullptr,
                                QStringLiteral("previewMemoNumber"));
    number->setAlignment(Qt::AlignCenter);
    v->addWidget(number);
    // Which date is shown comes from the memo, and how it is written is left to the caller's
    // dateText.
    auto* date = previewLabel(QStringLiteral("Date & Time: ") + dateText(memo.previewDateSource()), nullptr,
                              QStringLiteral("previewDate"));
    date->setAlignment(Qt::AlignCenter);
    v->addWidget(date);
    return w;
}

QWidget* MemoPreviewBlocks::memoHeader(const MemoArchiveRules::ColumnWidths& widths)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("previewHeading"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    const char* bold = AppTheme::Role::lineHeading;
    h->addWidget(previewLabel(QStringLiteral("Product Name"), bold), 1);
    // The headings get the same fixed widths as the item cells below them, so heading and values
    // stay right-aligned in one column.
    const QList<QPair<QString, int>> heads { { QStringLiteral("Qty"), widths.qty },
                                             { QStringLiteral("U.P"), widths.up },
                                             { QStringLiteral("T.P"), widths.tp } };
    for (const auto& [text, width] : heads) {
        // The dot is removed for the object name, giving previewHeadingQty, previewHeadingUP and
        // previewHeadingTP; a copy is taken because remove changes the string it is called on.
        auto* l = previewLabel(text, bold, QStringLiteral("previewHeading") + QString(text).remove(u'.'));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setFixedWidth(width);
        h->addWidget(l);
    }
    return row;
}

QWidget* MemoPreviewBlocks::memoItemRow(const SavedMemoItem& item, int index,
                                        const MemoArchiveRules::ColumnWidths& widths)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("previewItemRow"));
    // The row's position in the item list is kept as its index property.
    row->setProperty("index", index);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);

    auto* nameCol = new QWidget;
    auto* nv = new QVBoxLayout(nameCol);
    nv->setContentsMargins(0, 0, 4, 0);
    nv->setSpacing(0);
    // At most two lines, as on the printed memo.
    nv->addWidget(previewText(item.name, 2, AppTheme::Role::lineText, QStringLiteral("previewItemName")));
    // A discount line under the name appears only for a positive discount; zero or negative shows
    // nothing.
    const double disc = item.disc.value();
    if (disc > 0)
        nv->addWidget(previewLabel(QStringLiteral("Discount: ") + Amounts::listAmount(disc),
                                   AppTheme::Role::errorCaption, QStringLiteral("previewItemDiscount")));
    h->addWidget(nameCol, 1);

    const auto cell = [&](const QString& text, int width, const QString& objectName) {
        auto* l = previewLabel(text, AppTheme::Role::lineText, objectName);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setFixedWidth(width);
        return l;
    };
    h->addWidget(cell(item.qty.cellText(), widths.qty, QStringLiteral("previewQty")));
    h->addWidget(cell(item.up.cellText(), widths.up, QStringLiteral("previewUp")));
    // The total sits in a fixed-width column of its own so the green amount under it stays in the
    // same column as the other totals.
    auto* tpCol = new QWidget;
    tpCol->setFixedWidth(widths.tp);
    auto* tv = new QVBoxLayout(tpCol);
    tv->setContentsMargins(0, 0, 0, 0);
    tv->setSpacing(0);
    tv->addWidget(cell(item.tp.cellText(), widths.tp, QStringLiteral("previewTp")));
    const double green = item.greenTp.value();
    // The green amount is shown only when positive, in the gain caption style, right-aligned under
    // the total.
    if (green > 0) {
        auto* g
            = previewLabel(Amounts::listAmount(green), AppTheme::Role::gainCaption, QStringLiteral("previewGreenTp"));
        g->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        tv->addWidget(g);
    }
    h->addWidget(tpCol);
    return row;
}

QWidget* MemoPreviewBlocks::itemTable(const QList<SavedMemoItem>& items, const TextMeasure& measure)
{
    // Widths are measured over every item with the given measure, so the widest value of each
    // column sets that column's width for all rows.
    const MemoArchiveRules::ColumnWidths widths = MemoArchiveRules::columnWidths(items, measure);
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(3);
    v->addWidget(memoHeader(widths));
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    AppTheme::setRole(divider, AppTheme::Role::divider);
    v->addWidget(divider);
    // An empty list still shows the heading and divider, with a centred No items found line in
    // place of rows.
    if (items.isEmpty()) {
        auto* none = previewLabel(QStringLiteral("No items found"), nullptr, QStringLiteral("previewNoItems"));
        none->setAlignment(Qt::AlignCenter);
        v->addWidget(none);
    }
    for (int i = 0; i < items.size(); ++i)
        v->addWidget(memoItemRow(items.at(i), i, widths));
    return w;
}

QWidget* MemoPreviewBlocks::conditionBlock(const SavedMemo& memo)
{
    const QString& text = memo.conditionText;
    // An empty condition becomes "-" so the block always has text; a condition made only of
    // whitespace is shown as given, since only emptiness is tested here.
    auto* l = previewText(text.isEmpty() ? QStringLiteral("-") : text, 0, AppTheme::Role::memoText,
                          QStringLiteral("previewCondition"));
    l->setKeepsLineBreaks(true);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

QWidget* MemoPreviewBlocks::summaryRow(const QString& labelText, const QString& value)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("summaryRow"));
    // The label text is also kept as a property, so a summary row can be found by its label.
    row->setProperty("label", labelText);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    // The leading stretch pushes label and value to the right edge, under the totals column.
    h->addStretch(1);
    h->addWidget(previewLabel(labelText, AppTheme::Role::memoText, QStringLiteral("summaryLabel")));
    h->addWidget(previewLabel(value, AppTheme::Role::memoTotal, QStringLiteral("summaryValue")));
    return row;
}

QWidget* MemoPreviewBlocks::summaryBlock(const SavedMemo& memo)
{
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    // With hideZero set, a value that MemoArchiveRules::isZeroText judges zero adds no row at all.
    const auto add = [&](const QString& labelText, const QString& value, bool hideZero) {
        if (hideZero && MemoArchiveRules::isZeroText(value))
            return;
        v->addWidget(summaryRow(labelText, value));
    };
    // Total Price, Payable and Paid are always shown; Discount, Prev. Due and Due appear only when
    // not zero, so a memo with no discount or dues shows three rows.
    add(QStringLiteral("Total Price:"), memo.totalPrice.heldText(), false);
    add(QStringLiteral("Discount:"), memo.discount.heldText(), true);
    add(QStringLiteral("Prev. Due:"), memo.previousDue.cellText(), true);
    add(QStringLiteral("Payable:"), memo.payable.heldText(), false);
    add(QStringLiteral("Paid:"), memo.paid.heldText(), false);
    add(QStringLiteral("Due:"), memo.currentDue.heldText(), true);
    return w;
}
